/*
 * Parses HTML into a token document and runs the same layout pass over it to measure, to paint, to
 * place embedded elements and to find the link under the pointer. New pages, text values and moved
 * edges set m_needsMeasuring; the next Draw then measures, decides on the scroll bar and only
 * afterwards paints. Mouse handlers store the pointer in page coordinates, a pass turns it into
 * m_hoverLink, and press and release turn that into a link sent up the tree. Hover, pressed and
 * object entries hold raw pointers to tokens of m_document, so they must be dropped whenever the
 * document is replaced.
 */
#include "box/IHTMLBox.h"

#include "browser/IBrowser.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "html/HTMLBuffer.h"
#include "scroll/IScrollBar.h"

#include <cctype>
#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// Elements closed without a window system to hand them to: deleted when no
// handler of theirs can still be running (the next draw or the box's end).
void Retire(IElement* element, std::vector<IElement*>& graveyard)
{
    // Looked up while the element is still attached, because the answer may depend on its place in
    // the tree.
    UIWindowSystem* system = element->GetWindowSystem();
    element->SetVisible(false);
    element->DetachFromParent();
    if (system)
        system->QueueClose(element);
    else
        graveyard.push_back(element);
}

// One list shared by every box: the Draw or destructor of any box deletes what another box
// retired.
std::vector<IElement*>& Graveyard()
{
    static std::vector<IElement*> graveyard;
    return graveyard;
}

// The list is swapped out before deleting, because deleting an embedded browser can retire further
// elements. Those land in the fresh list instead of growing the vector this loop walks.
void Bury()
{
    std::vector<IElement*> dead;
    dead.swap(Graveyard());
    for (IElement* e : dead)
        delete e;
}

} // namespace

IHTMLBox::IHTMLBox() : m_scrollBar(std::make_unique<IScrollBar>(false)), m_line(std::make_unique<GlyphLine>())
{
    SetClickThrough(true);
    SetCanTakeFocus(false);
    m_scrollBar->SetVisible(false);
    m_scrollBar->SetScrollTarget(this);
    // The bar is a child in the element tree, but its lifetime belongs to m_scrollBar.
    IElement::AttachChild(this, m_scrollBar.get());
}

IHTMLBox::~IHTMLBox()
{
    // Reset needs the object list and document intact, so it runs before any member is destroyed;
    // Bury comes last to collect what Reset has just retired.
    Reset();
    m_scrollBar.reset();
    Bury();
}

// Moves the bar under another element while the box keeps owning it. Draw still sets its range and
// edges but no longer paints it, since it paints the bar only while the box is its parent.
void IHTMLBox::AttachScrollBar(IElement* parent)
{
    m_scrollBar->SetVisible(false);
    m_scrollBar->SetAssetImage(KUID(-1, 6255, 127));
    m_scrollBar->DetachFromParent();
    IElement::AttachChild(parent, m_scrollBar.get());
}

// This answer also steers layout: while it is true, the page width and the clip both lose 16 units
// on the right.
bool IHTMLBox::ScrollBarShown() const
{
    return m_scrollBar->IsVisible() && !m_scrollDisabled;
}

float IHTMLBox::ScrollValue() const
{
    return m_scrollBar->GetValue();
}

void IHTMLBox::SetDefaultTextColour(float r, float g, float b, float a)
{
    m_textColour[0] = r;
    m_textColour[1] = g;
    m_textColour[2] = b;
    m_textColour[3] = a;
}

void IHTMLBox::Reset()
{
    // Elements go first because their entries point at tokens of the document released below.
    DestroyElements();
    // Text values do not survive a page change, so callers set them after loading the page.
    m_textValues.clear();
    if (m_document)
        m_document->ResetLayout();
    m_document.reset();
    m_hoverLink = nullptr;
    m_pressedLink = nullptr;
    m_computedHover = nullptr;
    ++m_pageSerial;
}

void IHTMLBox::DestroyElements()
{
    // Both lists are emptied before any element is retired, so a callback raised by hiding or
    // detaching finds no entry for a page that is going away.
    std::vector<ObjectEntry> objects;
    objects.swap(m_objects);
    m_ids.clear();
    for (ObjectEntry& entry : objects)
        Retire(entry.element, Graveyard());
}

void IHTMLBox::NewDocument(const CXURL& base, std::string text, const Zel::PString& sourceName, bool localise)
{
    Reset();
    // Loading from the same address again keeps the files already fetched; only a new base drops
    // them.
    if (base.NotEquals(GetBaseURL())) {
        SetBaseURL(base);
        SubFileCache::Clear();
    }
    m_document = std::make_unique<HTMLDocument>(text, sourceName);
    if (localise && m_document->First()) {
        // Finds the first token whose text begins with "h" or "H"; the rewrite starts there.
        // Without such a token, or when the rewrite fails, the document parsed above stays in use.
        const HTMLToken* start = nullptr;
        for (const HTMLToken* t = m_document->First(); t && !start; t = t->next)
            if (t->length > 0 && (t->text[0] == 'h' || t->text[0] == 'H'))
                start = t;
        std::string rewritten;
        if (start && ReplaceLocaleTokens(m_localeSource, *m_document, start, rewritten))
            m_document = std::make_unique<HTMLDocument>(rewritten, sourceName);
    }
    m_laidOut = false;
    m_needsMeasuring = true;
    // Reset has already raised the serial once, so a load moves it by two. Compare it for
    // difference, not for a step of one.
    ++m_pageSerial;
}

void IHTMLBox::SetHTML(const CXURL& base, const HTMLBuffer& buffer)
{
    uint64_t size = 0;
    std::unique_ptr<char[]> copy = buffer.CopyText(size);
    // The reported size is taken to include one closing byte, which is dropped: size 6 gives 5
    // characters, and size 0 gives an empty text instead of wrapping below zero.
    std::string text(copy.get(), size ? size - 1 : 0);
    NewDocument(base, std::move(text), base.Format(), true);
}

void IHTMLBox::SetHTMLText(const CXURL& base, const std::string& text)
{
    NewDocument(base, text, base.Format(), true);
}

void IHTMLBox::SetHTMLFromFile(const CXURL& base, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in)
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The base URL is left as it was on this path; only NewDocument changes it.
    if (text.empty()) {
        Reset();
        return;
    }
    NewDocument(base, std::move(text), Zel::PString(path.c_str()), m_localiseFiles);
}

// Compares the id as given, while SetTextValue stores keys in lower case, so callers must pass a
// lower-case id. The pointer stays good until Reset clears the values.
const Zel::PString* IHTMLBox::FindTextValue(const Zel::PString& id) const
{
    const auto it = m_textValues.find(id);
    return it == m_textValues.end() ? nullptr : &it->second;
}

void IHTMLBox::SetTextValue(const char* id, const char* text)
{
    Zel::PString key(id ? id : "");
    key.ToLower();
    m_textValues[key] = Zel::PString(text ? text : "");
    // Layout results kept in the document were made with the old text, so they are discarded along
    // with the measured height.
    if (m_document)
        m_document->ResetLayout();
    m_needsMeasuring = true;
    ++m_pageSerial;
}

void IHTMLBox::SetScale(float scale)
{
    // The box's own page picks the scale up at its next LayoutPass; embedded browsers have boxes
    // of their own and must be told here.
    m_scale = scale;
    for (auto& [id, element] : m_ids)
        if (auto* browser = dynamic_cast<IBrowser*>(element))
            browser->GetBox().SetScale(scale);
}

// Walks the entries rather than m_ids, so elements sharing an id are all listed.
std::vector<std::pair<Zel::PString, IElement*>> IHTMLBox::ListElements() const
{
    std::vector<std::pair<Zel::PString, IElement*>> out;
    for (const ObjectEntry& entry : m_objects) {
        Zel::PString id = entry.token->GetAttributeLower("id");
        out.emplace_back(id, entry.element);
    }
    return out;
}

IElement* IHTMLBox::FindElement(const char* id)
{
    // Embedded elements exist only once a layout pass has placed them, so a lookup right after
    // loading forces one.
    LayoutIfNeeded();
    std::string key = id ? id : "";
    for (char& ch : key)
        ch = char(std::tolower(uint8_t(ch)));
    const auto it = m_ids.find(Zel::PString(key.c_str()));
    if (it != m_ids.end())
        return it->second;
    // An id with slashes can reach into embedded browsers, longest prefix first: "a/b/c" tries
    // "a/b" with "c" inside it, then "a" with "b/c". The first prefix naming a browser decides,
    // even when its box finds nothing. The slash > 0 test keeps slash - 1 from wrapping.
    for (size_t slash = key.rfind('/'); slash != std::string::npos && slash > 0; slash = key.rfind('/', slash - 1)) {
        const auto prefix = m_ids.find(Zel::PString(key.substr(0, slash).c_str()));
        if (prefix != m_ids.end())
            if (auto* browser = dynamic_cast<IBrowser*>(prefix->second))
                return browser->GetBox().FindElement(key.substr(slash + 1).c_str());
    }
    return nullptr;
}

void IHTMLBox::LayoutIfNeeded()
{
    if (m_laidOut)
        return;
    // No display, but element placement is on: this creates the embedded elements without painting
    // anything.
    LayoutPass(nullptr, true);
    m_laidOut = true;
}

// Lays out the whole page and returns its height, 0 without a page. With a null display it only
// measures. Both kinds of pass refresh m_hoverLink from the stored pointer position, which is why
// input handlers run a measuring pass to hit-test links.
float IHTMLBox::LayoutPass(DisplayInterface* display, bool placeElements)
{
    m_line->SetScale(m_scale);
    m_line->Reset();
    m_line->SetDefaultColour(m_textColour);
    m_line->SetDisplay(display);
    m_drawing = display;
    m_computedHover = nullptr;
    float result = 0.0f;
    if (m_document && m_document->First()) {
        HTMLLayoutContext c;
        c.measureOnly = display == nullptr;
        c.visiblePass = true;
        c.placeElements = placeElements;
        // A box 400 wide lays its page out in 384 while the bar is shown.
        c.width = (ScrollBarShown() ? Width() - 16.0f : Width());
        c.refHeight = Height();
        c.box = this;
        c.pointerX = m_pointerX;
        c.pointerY = m_pointerY;
        LayoutDocument(*m_line, m_document->First(), c);
        // Embedded elements are painted after the page's own content, so they lie above it.
        if (display)
            DrawElements(*display);
        result = c.height;
    }
    // Layout reports its candidate through SetHoverCandidate; publishing it only now keeps the
    // previous link readable while the pass runs.
    m_hoverLink = m_computedHover;
    m_line->SetDisplay(nullptr);
    m_drawing = nullptr;
    return result;
}

void IHTMLBox::Draw(DisplayInterface& display)
{
    // Runs before this box calls into its elements, so none of them is deleted from beneath a
    // handler started by this Draw.
    Bury();
    if (m_opacity < 0.01f || m_opacityMultiplier < 0.01f) {
        m_scrollBar->SetVisible(false);
        m_scrollBar->SetOpacity(m_opacity);
        return;
    }
    // A move counts as well as a resize, since all the edges are compared.
    if (!SameEdges(m_lastRect)) {
        if (m_document)
            m_document->ResetLayout();
        m_needsMeasuring = true;
        m_lastRect = *this;
    }
    // Measuring can show or hide the bar, which changes the clip and the scroll offset, so the
    // display state is popped and built again on the next turn. The loop is left with one state
    // still pushed; the PopState after painting matches it.
    for (;;) {
        m_textColour[3] = m_opacity;
        display.PushState();
        display.MultiplyOpacity(m_opacityMultiplier);
        const float clipRight = ScrollBarShown() ? right - 16.0f : right;
        if (!display.ClipToRect(left, top, clipRight, bottom)) {
            m_needsMeasuring = true;
            m_scrollBar->SetVisible(false);
            display.PopState();
            m_laidOut = true;
            return;
        }
        display.Translate(left, top - ScrollValue());
        if (!m_needsMeasuring)
            break;
        // Cleared before the passes, so a request for new measuring raised during them is kept and
        // handled on the next turn.
        m_needsMeasuring = false;
        display.PopState();
        // The first measurement uses the full width. Only if the page is then too tall is the bar
        // shown and the page measured again 16 units narrower, where lines may wrap more and the
        // height may change.
        m_scrollBar->SetVisible(false);
        m_contentHeight = LayoutPass(nullptr);
        if (m_contentHeight <= Height() || m_scrollDisabled) {
            m_scrollBar->SetValue(0.0f, false);
            continue;
        }
        // Taken before the range changes and set again after it, so measuring anew does not send
        // the reader back to the top.
        const float previous = ScrollValue();
        m_scrollBar->SetVisible(true);
        m_contentHeight = LayoutPass(nullptr);
        m_scrollBar->SetRange(0.0f, m_contentHeight, Height());
        m_scrollBar->SetValue(previous, false);
        m_scrollBar->SetOpacity(m_opacity);
        m_scrollBar->BringToFront();
        m_scrollBar->left = right - 16.0f;
        m_scrollBar->top = top;
        m_scrollBar->right = right;
        m_scrollBar->bottom = bottom;
    }
    const float height = LayoutPass(&display);
    // The painted pass can come out taller than the measured one. With the bar shown its range
    // just grows; otherwise, say 580 measured but 640 painted in a box 600 high, the next Draw
    // measures again and brings up the bar.
    if (height > m_contentHeight) {
        m_contentHeight = height;
        if (ScrollBarShown())
            m_scrollBar->SetRange(0.0f, m_contentHeight, Height());
        else if (!m_scrollDisabled && m_contentHeight > Height())
            m_needsMeasuring = true;
    }
    display.PopState();
    m_laidOut = true;
    // Painted after the page's state is popped, so the bar neither scrolls with the page nor is
    // cut off by the narrower clip.
    if (m_scrollBar->GetParent() == this && m_scrollBar->IsVisible())
        m_scrollBar->Draw(display);
}

// Called by layout with page coordinates; the token identifies the element, which is created on
// first sight and only moved afterwards. Adding left and top minus the scroll value gives the
// box's own space: y 100 with top 10 and scroll 40 becomes 70.
void IHTMLBox::PlaceElement(const HTMLToken* token, float x0, float y0, float x1, float y1, const HTMLToken* link,
                            bool drawing)
{
    ObjectEntry* entry = nullptr;
    for (ObjectEntry& e : m_objects)
        if (e.token == token)
            entry = &e;
    const float dy = top - ScrollValue();
    if (!entry) {
        m_objects.push_back(CreateElement(token, x0 + left, y0 + dy, x1 + left, y1 + dy, link));
        // Taken after push_back, which may move the whole vector.
        entry = &m_objects.back();
        const Zel::PString id = token->GetAttributeLower("id");
        // With a repeated id the first element keeps the name; emplace does not replace it.
        m_ids.emplace(id, entry->element);
        entry->drawnThisPass = drawing;
    } else {
        entry->drawnThisPass = drawing && entry->element->IsVisible();
    }
    IElement* element = entry->element;
    const float w = x1 - x0, h = y1 - y0;
    // OnResized is raised only when an edge or size differs; scrolling moves the edges, so it
    // counts too.
    if (element->left != x0 + left || element->top != y0 + dy || element->Width() != w || element->Height() != h) {
        element->left = x0 + left;
        element->top = y0 + dy;
        element->right = x1 + left;
        element->bottom = y1 + dy;
        element->OnResized();
    }
    // A measuring pass leaves the link of the last painted pass in place.
    if (drawing)
        entry->link = link;
}

void IHTMLBox::SetElementVisible(const HTMLToken* token, bool visible)
{
    for (ObjectEntry& e : m_objects)
        if (e.token == token)
            e.element->SetVisible(visible);
}

void IHTMLBox::DrawElements(DisplayInterface& display)
{
    for (ObjectEntry& e : m_objects) {
        if (e.drawnThisPass) {
            // The element's edges already include the box offset and scrolling, so it is drawn in
            // a state of its own; two pushes here need the two pops below.
            display.PushStateFrom(1);
            display.ResetClip();
            display.FoldScale();
            display.PushState();
            e.element->Draw(display);
            display.PopState();
            display.PopState();
        }
        // Remembered for DispatchPointer, which gives no pointer input to elements the last
        // painted pass left out.
        e.drawnLastPass = e.drawnThisPass;
        e.drawnThisPass = false;
    }
}

// Returns null for children without an entry, such as the scroll bar. The pointer is good only
// until m_objects changes.
IHTMLBox::ObjectEntry* IHTMLBox::FindEntry(const IElement* element)
{
    for (ObjectEntry& e : m_objects)
        if (e.element == element)
            return &e;
    return nullptr;
}

void IHTMLBox::SendLink(const CXURL& url, const Zel::PString& target)
{
    // A link that resolved to nothing (refused, or relative to a page without address) goes nowhere.
    if (url.scheme[0] == '\0')
        return;
    HTMLBrowserLink link{url, target};
    // A recipient that declines lets the link climb further; with no taker it is dropped. The one
    // that takes it may load a new page, so callers must not use token pointers after this call.
    for (IElement* e = GetParent(); e; e = e->GetParent())
        if (auto* recipient = dynamic_cast<HTMLLinkRecipient*>(e))
            if (recipient->OnBrowserLink(link))
                return;
}

bool IHTMLBox::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    m_pointerX = point.x - left;
    m_pointerY = point.y - top + ScrollValue();
    if (m_hoverLink && m_hoverLink->HasAttribute("tooltip"))
        if (UIWindowSystem* system = GetWindowSystem()) {
            const Zel::PString tip = m_hoverLink->GetAttributeInterned("tooltip");
            if (tip.Length() > 0)
                system->ShowToolTip(tip, point, nullptr);
        }
    // Embedded elements and the bar come before the page's own links.
    if (DispatchPointer(pointer, point, flags))
        return true;
    // Only a fresh press counts: if either button was already down, a second one does not start a
    // new press.
    const bool pressed = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) &&
                         !(flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown));
    if (pressed) {
        // Finds the link at the pressed point itself; m_hoverLink could still belong to an earlier
        // pointer position.
        LayoutPass(nullptr);
        m_pressedLink = m_hoverLink;
        if (m_pressedLink && m_pressedLink->HasAttribute("mousedown"))
            SendLink(ResolveLink(m_pressedLink->GetAttributeString("mousedown").c_str()), Zel::PString());
    }
    // The click passes through to what lies behind only when there is no bar, the box is
    // click-through and no link was pressed.
    return !(!ScrollBarShown() && IsClickThrough() && !m_pressedLink);
}

void IHTMLBox::OnPointerUp(uint64_t pointer)
{
    // A link is followed only when released on the same token it was pressed on; dragging off it
    // cancels.
    if (m_hoverLink && m_hoverLink == m_pressedLink) {
        const HTMLToken* link = m_hoverLink;
        // Cleared, and the address and target read, before SendLink, which may replace the page
        // that owns the token.
        m_pressedLink = nullptr;
        const CXURL url = ResolveLink(link->GetAttributeString("href").c_str());
        Zel::PString target;
        if (link->HasAttribute("target"))
            target = link->GetAttributeInterned("target");
        SendLink(url, target);
        return;
    }
    m_pressedLink = nullptr;
    IElement::OnPointerUp(pointer);
}

void IHTMLBox::ReleasePointer(uint64_t pointer)
{
    m_hoverLink = nullptr;
    m_pressedLink = nullptr;
    // Puts the pointer far off the page, so the next pass finds no link under it.
    m_pointerX = m_pointerY = -10000.0f;
    IElement::ReleasePointer(pointer);
}

bool IHTMLBox::DispatchPointer(uint64_t pointer, UIPoint point, uint32_t flags)
{
    // With a button already held, events belong to the child that captured the pointer, wherever
    // the point is now. Once no button is down, the release goes through OnPointerUp. Without a
    // captured child a release falls through to the hit test below.
    if (flags & UIMouse::kAnyDownBefore) {
        IElement* target = FindPointerTarget(pointer);
        if (flags & UIMouse::kAnyDownNow) {
            if (target && target->OnMouseButton(pointer, point, flags))
                return true;
            return target ? !IsClickThrough() : false;
        }
        if (target) {
            OnPointerUp(pointer);
            return true;
        }
    }
    for (IElement* c = LastChild(); c; c = c->PreviousSibling()) {
        if (!c->IsVisible())
            continue;
        // The scroll bar has no entry and so is not filtered out here.
        if (ObjectEntry* entry = FindEntry(c); entry && !entry->drawnLastPass)
            continue;
        if (c->HitTest(point)) {
            // Captured before the child is asked; if it declines, the next child hit or the null
            // capture after the loop replaces it.
            CapturePointer(pointer, c);
            if (c->OnMouseButton(pointer, point, flags)) {
                if (flags & (UIMouse::kLeftDown | UIMouse::kRightDown))
                    OnPointerDown(pointer);
                return true;
            }
        }
    }
    CapturePointer(pointer, nullptr);
    return false;
}

bool IHTMLBox::OnMouseMove(UIPoint point, uint32_t buttons)
{
    m_pointerX = point.x - left;
    m_pointerY = point.y - top + ScrollValue();
    return IElement::OnMouseMove(point, buttons);
}

bool IHTMLBox::OnMouseWheel(float delta)
{
    if (IElement::OnMouseWheel(delta))
        return true;
    if (!ScrollBarShown())
        return false;
    // One unit of delta moves a twentieth of the box height: 30 units in a box 600 high, towards
    // the top when delta is positive.
    m_scrollBar->SetValue(ScrollValue() - Height() * delta * 0.05f, true);
    return true;
}

bool IHTMLBox::OnKey(const UIKeyEvent& key)
{
    if (IElement::OnKey(key))
        return true;
    if (!key.down || !ScrollBarShown())
        return false;
    // For a page of 600 a step is 30, so the small moves below cover 90 and the large ones 540,
    // leaving 60 of the old view on screen.
    const float step = m_scrollBar->GetPage() * 0.05f;
    switch (key.keyCode) {
    case 36:
        m_scrollBar->SetValue(0.0f, true);
        return true;
    case 35:
        m_scrollBar->SetValue(m_scrollBar->GetMaximum(), true);
        return true;
    case 38:
        m_scrollBar->StepBack(3 * step);
        return true;
    case 40:
        m_scrollBar->StepForward(3 * step);
        return true;
    case 33:
        m_scrollBar->StepBack(18 * step);
        return true;
    case 34:
    case 32:
        m_scrollBar->StepForward(18 * step);
        return true;
    default:
        return false;
    }
}

void IHTMLBox::OnChildEvent(IElement* source, int32_t code)
{
    if (source && source->GetParent() == this) {
        if (ObjectEntry* entry = FindEntry(source); entry && entry->link) {
            const HTMLToken* link = entry->link;
            // Bit 1 of the entry's flags lets codes 1 and 2 follow the link, bit 2 lets a value
            // change do so; code 109 follows it whatever the flags.
            const bool follow = ((code == 1 || code == 2) && (entry->flags & 1)) ||
                                (code == UIEvent::kValueChanged && (entry->flags & 2)) || code == 109;
            if (follow)
                SendLink(ResolveLink(link->GetAttributeString("href").c_str()), Zel::PString());
            else if (code == 5 && link->HasAttribute("disabled-href"))
                SendLink(ResolveLink(link->GetAttributeString("disabled-href").c_str()), Zel::PString());
        }
    }
    // A followed link may have retired the source by now; Retire itself deletes nothing, so the
    // pointer can still be handed on.
    IElement::OnChildEvent(source, code);
}

void IHTMLBox::OnResized()
{
    // Painted passes skip hidden elements, so each is shown again to let the new size decide
    // afresh.
    for (ObjectEntry& e : m_objects)
        e.element->SetVisible(true);
}

void IHTMLBox::SetWindow(IElement* window)
{
    // Done before the base class changes the window, so Retire still sees the old one. The next
    // pass that places the elements creates them again.
    if (window != GetWindow())
        DestroyElements();
    IElement::SetWindow(window);
}

bool IHTMLBox::IsInputControl(UIPoint point) const
{
    m_pointerX = point.x - left;
    m_pointerY = point.y - top + ScrollValue();
    // Answers for this very point by measuring the page again; a link under it counts as an input
    // control.
    const_cast<IHTMLBox*>(this)->LayoutPass(nullptr);
    return m_hoverLink != nullptr;
}

Zel::PString IHTMLBox::GetHelpTextAt(UIPoint point) const
{
    Zel::PString base = IElement::GetHelpTextAt(point);
    if (base.Length() > 0)
        return base;
    const float x = point.x - left, y = point.y - top + ScrollValue();
    const float dx = x - m_pointerX, dy = y - m_pointerY;
    m_pointerX = x;
    m_pointerY = y;
    // Compares the squared distance, about 4.5 units: a move of 4 and 1 gives 17 and keeps the
    // hovered link, 4 and 2 gives 20 and drops it until the next pass.
    if (dx * dx + dy * dy < 20.0f) {
        if (m_hoverLink && m_hoverLink->HasAttribute("help-label"))
            return m_hoverLink->GetAttributeInterned("help-label");
    } else {
        m_hoverLink = nullptr;
    }
    // The label on the page's first token serves wherever no link offers one.
    if (m_document && m_document->First() && m_document->First()->HasAttribute("help-label"))
        return m_document->First()->GetAttributeInterned("help-label");
    return Zel::PString();
}
