#pragma once

#include "controls/IEditBox.h"
#include "kuid/KUID.h"
#include "persistence/TestTrackCourse.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the new-test dialog asks of the world and the window.
class NewTestServices
{
public:
    struct Course
    {
        std::string name;
        KUID kuid;
    };
    virtual ~NewTestServices() = default;
    virtual std::string Localise(const char* key) = 0;
    // The usable installed assets of category "TC", in the search's order.
    virtual std::vector<Course> FindCourses() = 0;
    // A course's own duration (seconds) and sections; false when its spec
    // cannot be found.
    virtual bool GetCourse(const KUID& kuid, int32_t& duration, std::vector<TestTrackTrackSection>& sections) = 0;
    virtual void ShowNotice(const std::string& text) = 0;
    virtual void CloseDialog() = 0;
};

// The dialog in which the user defines a test: a stored course or a custom
// one built from rows of sections, with a duration. Any edit of a row or of
// the duration turns a chosen stored course back into a custom course that
// keeps the rows. Entries are clamped to their limits when OK is pressed,
// never refused; OK without a row warns and stays open.
//
// Rows are placed in the pane's space: the first at "LINE"'s top + 6, each
// 70 units below the one before, "ADDS" under the last.
class DlgNewTestTrackTest
{
public:
    using Callback = std::function<void(DlgNewTestTrackTest&)>;
    static constexpr int32_t kClick = 1;
    static constexpr int32_t kValueChanged = 108;
    static constexpr float kRowHeight = 70.0f;

    // One section row: its values and its three entries ("LNGT", "CURV", "INCL").
    struct Row
    {
        TestTrackTrackSection values;
        IEditBox length;
        IEditBox curve;
        IEditBox gradient;
        float top = 0.0f;
        uint32_t id = 0;

        IEditBox* Entry(const std::string& entryId);
        // Each entry clamps its text to its limits, then the text is read.
        void ReadValues();
    };
    struct Choice
    {
        std::string text;
        KUID kuid;
        int32_t value = 0;
    };

    DlgNewTestTrackTest(NewTestServices& services, Callback callback, float lineTop = 0.0f);

    // "TYPE" and "DURA": their entries and selected indices.
    const std::vector<Choice>& GetTypes() const { return m_types; }
    int32_t GetSelectedType() const { return m_type; }
    const std::vector<Choice>& GetDurations() const { return m_durations; }
    int32_t GetSelectedDuration() const { return m_duration; }
    // The user picks an entry: the change event follows.
    void PickType(int32_t index);
    void PickDuration(int32_t index);

    size_t GetRowCount() const { return m_rows.size(); }
    Row& GetRow(size_t index) { return *m_rows[index]; }
    // The user types into a row's entry: the change event follows.
    void Type(size_t row, const std::string& entryId, const std::string& text);
    // A click of a row's remove button.
    void ClickRemove(size_t row);

    // Events of the dialog's elements; row is the row whose element it is
    // (its id), 0 for none.
    void OnChildEvent(const std::string& id, int32_t code, uint32_t row = 0);

    void AddSection(const TestTrackTrackSection* values = nullptr);
    void LayoutSections();
    void ClearToCustom();
    void SelectCourse(const KUID& kuid);
    void FillCustom(float seconds, const std::vector<TestTrackTrackSection>& sections);
    void OnOK();
    void GetResult(KUID& course, int32_t& duration, std::vector<TestTrackTrackSection>& sections);

    const KUID& GetChosenCourse() const { return m_course; }
    // Layout results: "ADDS"'s top, the pane's content height, "SCRL"'s value.
    float GetAddTop() const { return m_addTop; }
    float GetContentHeight() const { return m_contentHeight; }
    float GetScroll() const { return m_scroll; }
    // The pane's visible height (the scroll bar's maximum is content - visible).
    void SetPaneHeight(float height) { m_paneHeight = height; }
    // The user scrolled the pane: kept within 0 and the content past the pane.
    void SetScroll(float value);

    // The drop list's text match: the entry holding the text as a prefix,
    // else the longest partial match, the first among equals.
    static int32_t BestMatch(const std::vector<Choice>& entries, const std::string& text);

private:
    void AppendRow(const TestTrackTrackSection& values);
    void SwitchToCustom();
    void SelectDurationValue(int32_t minutes);
    float ScrollMax() const;

    NewTestServices& m_services;
    Callback m_callback;
    std::vector<std::unique_ptr<Row>> m_rows;
    KUID m_course;
    std::vector<Choice> m_types;
    std::vector<Choice> m_durations;
    int32_t m_type = 0;
    int32_t m_duration = 0;
    float m_lineTop = 0.0f;
    float m_addTop = 0.0f;
    float m_contentHeight = 0.0f;
    float m_scroll = 0.0f;
    float m_paneHeight = 0.0f;
    uint32_t m_nextId = 1;
};
