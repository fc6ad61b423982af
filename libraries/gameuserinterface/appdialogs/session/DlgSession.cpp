/*
 * Makes the session thumbnail and holds the save dialog's logic apart from its window. The dialog
 * starts hidden, and either OnThumbnailCaptured or Tick past the deadline shows it, whichever
 * comes first. Accepting a new name closes it at once; a name already in use hides it behind the
 * replace warning until OnReplaceAnswered. Closing runs the callback, which can read GetResult.
 * The name decides: the selection is matched to it again before accepting and before giving the
 * result.
 */
#include "session/DlgSession.h"

#include <algorithm>
#include <strings.h>

namespace SessionThumbnail {

// Cuts the side that is too long and centres the rest: 1920 by 1080 gives width 1440 at x 240 (960
// - 720). A size without pixels comes back as it is, before the division by height.
Zel::Rect CropRect(int32_t width, int32_t height)
{
    Zel::Rect rect;
    rect.width = width;
    rect.height = height;
    if (width <= 0 || height <= 0)
        return rect;
    const float aspect = float(width) / float(height);
    if (aspect > kAspect) {
        rect.width = int32_t(float(height) * kAspect);
        rect.x = int32_t(float(width / 2) - float(height) * kAspect * 0.5f);
    } else if (aspect < kAspect) {
        rect.height = int32_t(float(width) / kAspect);
        rect.y = int32_t(float(height / 2) - float(width) / kAspect * 0.5f);
    }
    return rect;
}

// Does not enlarge; the height follows the crop's shape, so 1440 by 1080 gives 512 by 384. Zero
// width gives height 0, which Make refuses.
Zel::Size ScaledSize(int32_t cropWidth, int32_t cropHeight)
{
    Zel::Size size;
    size.width = std::min(cropWidth, kMaxWidth);
    size.height = cropWidth > 0 ? int32_t(int64_t(size.width) * cropHeight / cropWidth) : 0;
    return size;
}

std::unique_ptr<Zel::Bitmap> Make(const Zel::Bitmap& view)
{
    if (view.Width() <= 0 || view.Height() <= 0 || view.GetFormat() == Zel::Bitmap::None)
        return nullptr;
    const Zel::Rect crop = CropRect(view.Width(), view.Height());
    const Zel::Size size = ScaledSize(crop.width, crop.height);
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    auto out = std::make_unique<Zel::Bitmap>(size, Zel::Bitmap::ARGB32);
    const Zel::Rect all{0, 0, size.width, size.height};
    // A box average over the source pixels each target pixel covers.
    for (int32_t y = 0; y < size.height; ++y) {
        const int32_t y0 = crop.y + int32_t(int64_t(y) * crop.height / size.height);
        // The end is the next row's start, so the boxes neither overlap nor leave gaps: from 1080
        // rows to 384, row 0 takes 0 and 1, row 1 takes 2 to 4. At least one row is taken, so
        // count is not zero.
        const int32_t y1 = std::max(y0 + 1, crop.y + int32_t(int64_t(y + 1) * crop.height / size.height));
        for (int32_t x = 0; x < size.width; ++x) {
            const int32_t x0 = crop.x + int32_t(int64_t(x) * crop.width / size.width);
            const int32_t x1 = std::max(x0 + 1, crop.x + int32_t(int64_t(x + 1) * crop.width / size.width));
            uint64_t sum[4] = {0, 0, 0, 0};
            uint64_t count = 0;
            for (int32_t sy = y0; sy < y1; ++sy)
                for (int32_t sx = x0; sx < x1; ++sx) {
                    const uint32_t c = view.GetPixel(Zel::Point{sx, sy});
                    for (int k = 0; k < 4; ++k)
                        sum[k] += (c >> (8 * k)) & 0xFF;
                    ++count;
                }
            uint32_t colour = 0;
            // Adding half the count rounds to the nearest value: a sum of 11 over 4 pixels gives
            // 3, not 2.
            for (int k = 0; k < 4; ++k)
                colour |= uint32_t((sum[k] + count / 2) / count) << (8 * k);
            out->PutPixel(Zel::Point{x, y}, colour, all);
        }
    }
    return out;
}

} // namespace SessionThumbnail

// The time must come from the same clock as the times given to Tick, as the capture deadline is
// set from it.
DlgSession::DlgSession(DialogHost& host, const std::string& initialName, Callback callback, WarningOpener warning,
                       double now)
    : m_host(host), m_callback(std::move(callback)), m_warning(std::move(warning)), m_name(initialName),
      m_captureDeadline(now + kCaptureTimeout)
{
    // Hidden while the view is captured.
}

void DlgSession::FillSessions(std::vector<Session> sessions)
{
    // Stable, so sessions of the same name keep their given order and MatchName picks the first of
    // them.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const Session& a, const Session& b) { return a.name < b.name; });
    m_sessions = std::move(sessions);
    // The old selection was an index into the previous list.
    MatchName();
}

// Ignores case, so typing "yard" selects "Yard"; with several matches the first wins.
void DlgSession::MatchName()
{
    m_selected = -1;
    for (size_t i = 0; i < m_sessions.size(); ++i)
        if (strcasecmp(m_sessions[i].name.c_str(), m_name.c_str()) == 0) {
            m_selected = int32_t(i);
            break;
        }
}

// An index outside the list clears the selection. The name stays until a "LIST" event copies it
// over.
void DlgSession::SelectSession(int32_t index)
{
    m_selected = index >= 0 && size_t(index) < m_sessions.size() ? index : -1;
}

void DlgSession::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    if ((code == 1 || code == 2) && id == "VW_L") {
        if (m_name.empty())
            return; // the accept button is disabled
        // SetName does not touch the selection, so it may belong to an earlier name.
        MatchName();
        // Without a warning opener a name in use is accepted without asking.
        if (m_selected >= 0 && m_warning) {
            m_shown = false;
            std::string text = m_host.Localise("$drvr_warn_replace");
            const std::string marker = "$(SAVE_NAME)";
            // The search goes on behind the inserted name, so a name that itself contains the
            // marker cannot make the loop endless.
            for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + m_name.size()))
                text.replace(at, marker.size(), m_name);
            m_warning(text);
            return;
        }
        // Set before closing, because the callback may ask IsAccepted.
        m_accepted = true;
        Close();
    } else if ((code == 1 || code == 2) && id == "VW_R") {
        Close();
    } else if (code == 108) {
        // The two fields follow each other: a pick in the list sets the name, a typed name sets
        // the selection.
        if (id == "LIST" && m_selected >= 0)
            m_name = m_sessions[size_t(m_selected)].name;
        else if (id == "NAME")
            MatchName();
    }
}

void DlgSession::OnReplaceAnswered(bool accepted)
{
    if (m_closed)
        return;
    if (accepted) {
        m_accepted = true;
        Close();
    } else {
        // Declined: the dialog comes back with its name unchanged.
        m_shown = true;
    }
}

void DlgSession::OnThumbnailCaptured(const Zel::Bitmap* image)
{
    // A second capture, or one after the timeout, must not show the dialog again, perhaps over the
    // replace warning.
    if (!m_capturing)
        return;
    m_capturing = false;
    m_shown = true;
    if (image)
        m_thumbnail = SessionThumbnail::Make(*image);
}

void DlgSession::Tick(double now)
{
    if (m_capturing && now >= m_captureDeadline) {
        m_capturing = false;
        m_shown = true;
    }
}

void DlgSession::Close()
{
    if (m_closed)
        return;
    // Set before the callback, so a Close from inside it returns at once and the callback runs
    // only once.
    m_closed = true;
    if (m_callback)
        m_callback(*this);
    // Comes last: the callback still needs the dialog, and nothing here is used after it.
    m_host.CloseWindow();
}

// The thumbnail still belongs to the dialog, so the pointer must not be kept beyond it. The
// replace id stays null when no session has the name.
DlgSession::Result DlgSession::GetResult()
{
    MatchName();
    Result result{m_name, KUID::Null(), m_thumbnail.get()};
    if (m_selected >= 0)
        result.replace = m_sessions[size_t(m_selected)].kuid;
    return result;
}
