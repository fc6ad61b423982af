/*
 * Drives a form that defines a test run, either from a stored course or from rows the user edits.
 * User actions arrive at OnChildEvent, which changes the rows, the chosen course and the list
 * selections. A null m_course means a custom test, and editing a row or the duration resets it to
 * null. Typed text stays in the edit boxes until OnOK reads it into the rows and passes the dialog
 * to the callback, which can then call GetResult. LayoutSections has to follow a change in the
 * number of rows, because the scroll range depends on it.
 */
#include "dialogs/DlgNewTestTrackTest.h"

#include "TestTrackText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string Format(const char* format, double value)
{
    // Even the largest float has only 39 digits before the point, so 64 bytes hold whatever the
    // callers pass.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

void SetUp(IEditBox& box, int32_t mode, float low, float high, int32_t decimals)
{
    box.multiLine = false;
    box.mode = mode;
    box.intMin = int32_t(low);
    box.intMax = int32_t(high);
    box.floatMin = low;
    box.floatMax = high;
    box.decimals = decimals;
    box.SetJustify('r');
}

void Show(DlgNewTestTrackTest::Row& row)
{
    row.length.SetText(Format("%.0f", double(row.values.length)), false);
    row.curve.SetText(Format("%.0f", double(row.values.curveRadius)), false);
    row.gradient.SetText(Format("%.2f", double(row.values.gradient)), false);
}

float Read(IEditBox& box)
{
    // Clamping comes first, otherwise the number read could lie outside the limits given in SetUp.
    box.Normalize();
    return std::strtof(box.GetText().c_str(), nullptr);
}

char Lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

IEditBox* DlgNewTestTrackTest::Row::Entry(const std::string& entryId)
{
    if (entryId == "LNGT")
        return &length;
    if (entryId == "CURV")
        return &curve;
    if (entryId == "INCL")
        return &gradient;
    return nullptr;
}

// Typed text reaches values only here, so until OnOK runs they can be older than what the boxes
// show.
void DlgNewTestTrackTest::Row::ReadValues()
{
    values.length = Read(length);
    values.curveRadius = Read(curve);
    values.gradient = Read(gradient);
}

DlgNewTestTrackTest::DlgNewTestTrackTest(NewTestServices& services, Callback callback, float lineTop)
    : m_services(services), m_callback(std::move(callback)), m_lineTop(lineTop)
{
    // Fixed lists: entries keep the order they are added in.
    m_types.push_back({m_services.Localise("$testtrack_dlg_new_scenario_custom"), KUID::Null(), 0});
    // Entry 0 is the custom test, recognised by its null KUID; the stored courses follow from
    // index 1.
    for (const NewTestServices::Course& course : m_services.FindCourses())
        m_types.push_back({course.name, course.kuid, 0});
    m_type = 0;
    const std::string label = m_services.Localise("$testtrack_dlg_new_length_min_lbl");
    for (int32_t minutes = 5; minutes <= 60; minutes += 5)
        m_durations.push_back({TestTrackFilled(label, "$(NUM)", std::to_string(minutes)), KUID::Null(), minutes});
    // The list runs 5, 10, 15 and so on to 60, so 10 minutes selects index 1.
    SelectDurationValue(10);
    LayoutSections();
}

// Keeps the present selection when no entry has this number of minutes.
void DlgNewTestTrackTest::SelectDurationValue(int32_t minutes)
{
    for (size_t i = 0; i < m_durations.size(); ++i)
        if (m_durations[i].value == minutes) {
            m_duration = int32_t(i);
            return;
        }
}

void DlgNewTestTrackTest::PickType(int32_t index)
{
    if (index < 0 || size_t(index) >= m_types.size())
        return;
    // The index must be set before the event is raised, because the handler looks up the course
    // through m_type.
    m_type = index;
    OnChildEvent("TYPE", kValueChanged);
}

void DlgNewTestTrackTest::PickDuration(int32_t index)
{
    if (index < 0 || size_t(index) >= m_durations.size())
        return;
    m_duration = index;
    OnChildEvent("DURA", kValueChanged);
}

void DlgNewTestTrackTest::Type(size_t row, const std::string& entryId, const std::string& text)
{
    if (row >= m_rows.size())
        return;
    IEditBox* box = m_rows[row]->Entry(entryId);
    if (!box)
        return;
    box->SetText(text, false);
    // The event carries the row's id rather than its index, since indices shift when a row is
    // removed.
    OnChildEvent(entryId, kValueChanged, m_rows[row]->id);
}

void DlgNewTestTrackTest::ClickRemove(size_t row)
{
    if (row < m_rows.size())
        OnChildEvent("REMS", kClick, m_rows[row]->id);
}

float DlgNewTestTrackTest::ScrollMax() const
{
    return std::max(0.0f, m_contentHeight - m_paneHeight);
}

void DlgNewTestTrackTest::SetScroll(float value)
{
    m_scroll = std::clamp(value, 0.0f, ScrollMax());
}

void DlgNewTestTrackTest::AppendRow(const TestTrackTrackSection& values)
{
    auto row = std::make_unique<Row>();
    row->values = values;
    // Ids count up from 1 and a removed row's id is not handed out again, so 0 can stand for no
    // row.
    row->id = m_nextId++;
    SetUp(row->length, IEditBox::kWhole, 10.0f, 20000.0f, -1);
    SetUp(row->curve, IEditBox::kWhole, -50000.0f, 50000.0f, -1);
    SetUp(row->gradient, IEditBox::kDecimal, -100.0f, 100.0f, 2);
    Show(*row);
    m_rows.push_back(std::move(row));
}

void DlgNewTestTrackTest::AddSection(const TestTrackTrackSection* values)
{
    AppendRow(values ? *values : TestTrackTrackSection{});
    LayoutSections();
    m_scroll = ScrollMax();
}

// With a line top of 0 and two rows, the rows sit at 6 and 76, the add button at 146, and the
// content is 170 high.
void DlgNewTestTrackTest::LayoutSections()
{
    const float scroll = m_scroll;
    m_scroll = 0.0f;
    float y = m_lineTop + 6.0f;
    for (const std::unique_ptr<Row>& row : m_rows) {
        row->top = y;
        y += kRowHeight;
    }
    m_addTop = y;
    m_contentHeight = y + 24.0f;
    // The old position is kept unless the content has become too short for it. ScrollMax reads
    // m_contentHeight, so this must come after the height is set.
    m_scroll = std::min(scroll, ScrollMax());
}

// Unlike SwitchToCustom, this also drops the rows and returns to 10 minutes; m_type is left as it
// is.
void DlgNewTestTrackTest::ClearToCustom()
{
    m_course = KUID::Null();
    SelectDurationValue(10);
    m_rows.clear();
    LayoutSections();
}

void DlgNewTestTrackTest::SwitchToCustom()
{
    m_course = KUID::Null();
    m_type = 0;
}

void DlgNewTestTrackTest::SelectCourse(const KUID& kuid)
{
    // Choosing the course that is already loaded keeps its rows instead of loading them again.
    if (kuid == m_course)
        return;
    ClearToCustom();
    int32_t duration = 0;
    std::vector<TestTrackTrackSection> sections;
    if (!m_services.GetCourse(kuid, duration, sections))
        return;
    FillCustom(float(duration), sections);
    // Set only now because ClearToCustom nulls it. When the lookup above fails it stays null and
    // the rows stay empty.
    m_course = kuid;
    for (size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i].kuid == kuid) {
            m_type = int32_t(i);
            break;
        }
}

// Appends to the rows already present, so the caller clears them first. The duration becomes the
// text looked up in the list: 900 seconds gives "15" and 90 seconds gives "1.50".
void DlgNewTestTrackTest::FillCustom(float seconds, const std::vector<TestTrackTrackSection>& sections)
{
    const float minutes = seconds / 60.0f;
    const bool whole = std::fmod(seconds, 60.0f) == 0.0f;
    const std::string text = whole ? std::to_string(int32_t(minutes)) : Format("%.2f", double(minutes));
    // For a stored course this only picks what the list shows; GetResult takes the exact seconds
    // from the course.
    m_duration = BestMatch(m_durations, text);
    for (const TestTrackTrackSection& section : sections)
        AppendRow(section);
    LayoutSections();
    m_scroll = 0.0f;
}

void DlgNewTestTrackTest::OnChildEvent(const std::string& id, int32_t code, uint32_t row)
{
    if (code == kClick) {
        if (id == "ADDS") {
            AddSection();
            SwitchToCustom();
        } else if (id == "REMS") {
            auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                      [row](const std::unique_ptr<Row>& r) { return r->id == row; });
            if (found == m_rows.end())
                return;
            m_rows.erase(found);
            LayoutSections();
            SwitchToCustom();
        } else if (id == "VW_L") {
            OnOK();
        } else if (id == "VW_R") {
            m_services.CloseDialog();
        }
        return;
    }
    if (code != kValueChanged)
        return;
    if (id == "LNGT" || id == "CURV" || id == "INCL" || id == "DURA") {
        SwitchToCustom();
    } else if (id == "TYPE") {
        const KUID selected = m_types[size_t(m_type)].kuid;
        if (selected.IsNull())
            ClearToCustom();
        else
            SelectCourse(selected);
    }
}

void DlgNewTestTrackTest::OnOK()
{
    if (m_rows.empty()) {
        m_services.ShowNotice(m_services.Localise("$testtrack_dlg_new_no_sections"));
        return;
    }
    // The rows must be read before the callback, because GetResult returns their values and not
    // the box texts.
    for (const std::unique_ptr<Row>& row : m_rows)
        row->ReadValues();
    if (m_callback)
        m_callback(*this);
    m_services.CloseDialog();
}

void DlgNewTestTrackTest::GetResult(KUID& course, int32_t& duration, std::vector<TestTrackTrackSection>& sections)
{
    course = m_course;
    sections.clear();
    // A stored course is fetched again here, so its own duration is returned even if the list has
    // no such entry.
    if (!m_course.IsNull() && m_services.GetCourse(m_course, duration, sections))
        return;
    // A failed lookup may have left sections behind, so the list is emptied again before the rows
    // are copied.
    sections.clear();
    for (const std::unique_ptr<Row>& row : m_rows)
        sections.push_back(row->values);
    // List entries hold minutes and the result is in seconds: 10 becomes 600.
    duration = m_durations[size_t(m_duration)].value * 60;
}

// Returns 0 for an empty list, so callers must not take the result as proof of an entry. With "15
// min" before "5 min", the text "5" first matches inside "15 min", then "5 min" replaces it
// because the whole text stands at its start.
int32_t DlgNewTestTrackTest::BestMatch(const std::vector<Choice>& entries, const std::string& text)
{
    int32_t best = 0;
    size_t bestLength = 0;
    bool bestPrefix = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].text;
        size_t length = 0;
        bool prefix = false;
        for (size_t start = 0; start <= name.size(); ++start) {
            size_t k = 0;
            while (k < text.size() && start + k < name.size() && Lower(name[start + k]) == Lower(text[k]))
                ++k;
            if (k == text.size()) {
                length = k;
                prefix = start == 0;
                break;
            }
            length = std::max(length, k);
        }
        // Length is compared only between entries of the same kind, and the strict comparison lets
        // the earlier entry win a tie.
        if (i == 0 || (prefix && !bestPrefix) || (prefix == bestPrefix && length > bestLength)) {
            best = int32_t(i);
            bestLength = length;
            bestPrefix = prefix;
        }
    }
    return best;
}
