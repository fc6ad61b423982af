#pragma once

#include "box/SubFileCache.h"
#include "document/HTMLDocument.h"
#include "element/IElement.h"
#include "layout/GlyphLine.h"

#include "text/ZelPString.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class HTMLBuffer;
class IScrollBar;
class GameBrowserLocale;

// The message a box sends up the element tree when a link is followed.
struct HTMLBrowserLink
{
    CXURL url;
    Zel::PString target;
};

// Elements that take "browser-link" messages (the browser element does).
class HTMLLinkRecipient
{
public:
    virtual ~HTMLLinkRecipient() = default;
    // True when taken.
    virtual bool OnBrowserLink(const HTMLBrowserLink& link) = 0;
};

// Where "generic" locale fonts and "$" parameters come from when the page
// belongs to a script browser.
class HTMLLocaleSource
{
public:
    virtual ~HTMLLocaleSource() = default;
    virtual std::string GetLocalisedString(const std::string& key) = 0;
    // Text parameter 0 to 15 of the page buffer; empty when not set.
    virtual std::string GetParameter(uint32_t index) = 0;
};

// Writes a token chain back into HTML with every "generic" locale font's
// key replaced by its localised text; false (builder emptied, logged) for a
// malformed page.
bool ReplaceLocaleTokens(HTMLLocaleSource* source, const HTMLDocument& document, const HTMLToken* first,
                         std::string& builder);

// What the property page of a session rule made from a rule template tells
// its links: the template property a rule property is bound to (false when
// unbound), and whether the rule's template has a property of that name.
class HTMLRuleProperties
{
public:
    virtual ~HTMLRuleProperties() = default;
    virtual bool GetBoundTemplateProperty(const std::string& ruleProperty, std::string& templateProperty) = 0;
    virtual bool TemplateHasProperty(const std::string& name) = 0;
};

// Writes a token chain back into HTML with every link to a bound rule
// property ("live://property/<key>") showing "$(<template property>)", in
// red (#E50000) when the template lacks that property; false (builder
// emptied, logged) for a malformed page.
bool RewritePropertyLinks(HTMLRuleProperties* rule, const HTMLDocument& document, const HTMLToken* first,
                          std::string& builder);

// The interface element that shows one HTML page: it parses pages, lays them
// out every frame through its glyph line, scrolls them with its own scroll
// bar, shows the interface elements a page embeds ("holvar-object"), follows
// the pointer to find the link under it, and sends clicked links as
// "browser-link" up the element tree (to the nearest HTMLLinkRecipient).
// Pages are outside input: nesting, glyphs per line, images and elements per
// line, styles, table spans and columns are bounded. Interface thread only.
class IHTMLBox : public IElement, public SubFileCache
{
public:
    static constexpr uint32_t kMaxSpan = 64;
    static constexpr uint32_t kMaxColumns = 256;

    IHTMLBox();
    ~IHTMLBox() override;

    void SetHTML(const CXURL& base, const HTMLBuffer& buffer);
    void SetHTMLText(const CXURL& base, const std::string& text);
    // The file at path; an unreadable or empty file leaves the box empty.
    void SetHTMLFromFile(const CXURL& base, const std::string& path);
    void Reset();
    IElement* FindElement(const char* id);
    void SetTextValue(const char* id, const char* text);
    void SetScale(float scale);
    float GetScale() const { return m_scale; }
    void LayoutIfNeeded();
    float LayoutPass(DisplayInterface* display, bool placeElements = false);
    void AttachScrollBar(IElement* parent);
    IScrollBar* GetScrollBar() const { return m_scrollBar.get(); }
    bool ScrollBarShown() const;
    void SetScrollBarDisabled(bool disabled) { m_scrollDisabled = disabled; }
    bool IsScrollBarDisabled() const { return m_scrollDisabled; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    void SetDefaultTextColour(float r, float g, float b, float a);
    void SetLocaleSource(HTMLLocaleSource* source) { m_localeSource = source; }
    void SetLocalisePages(bool on) { m_localiseFiles = on; }

    HTMLDocument* GetDocument() const { return m_document.get(); }
    // Rises each time what the box shows is replaced or edited (a new page,
    // Reset, a text value): whoever draws it only when something changed
    // knows to draw it again.
    uint32_t GetPageSerial() const { return m_pageSerial; }
    float GetContentHeight() const { return m_contentHeight; }
    const HTMLToken* GetHoverLink() const { return m_hoverLink; }
    const HTMLToken* GetComputedHover() const { return m_computedHover; }

    // Called by layout.
    void PlaceElement(const HTMLToken* token, float x0, float y0, float x1, float y1, const HTMLToken* link,
                      bool drawing);
    void SetElementVisible(const HTMLToken* token, bool visible);
    void SetHoverCandidate(const HTMLToken* link) { m_computedHover = link; }
    float ScrollValue() const;
    const Zel::PString* FindTextValue(const Zel::PString& id) const;
    // The lower-cased ids of embedded elements, in creation order.
    std::vector<std::pair<Zel::PString, IElement*>> ListElements() const;

    // Layout (tags, tables, positioned blocks).
    void LayoutDocument(GlyphLine& line, const HTMLToken* first, HTMLLayoutContext& c);
    void LayoutChildren(GlyphLine& line, const HTMLStyle& style, const HTMLToken* first, HTMLLayoutContext& c);
    void AddText(GlyphLine& line, HTMLStyle& style, HTMLLayoutContext& c, const char* text, uint32_t length);

    // Element overrides.
    void ReleasePointer(uint64_t pointer) override;
    void OnPointerUp(uint64_t pointer) override;
    bool OnMouseWheel(float delta) override;
    bool OnMouseMove(UIPoint point, uint32_t buttons) override;
    Zel::PString GetHelpTextAt(UIPoint point) const override;
    void SetWindow(IElement* window) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnKey(const UIKeyEvent& key) override;
    void OnChildEvent(IElement* source, int32_t code) override;
    void OnResized() override;
    bool IsInputControl(UIPoint point) const override;

    // Sends "browser-link" up the tree; public for the embedded elements' links.
    void SendLink(const CXURL& url, const Zel::PString& target);

private:
    struct ObjectEntry
    {
        IElement* element = nullptr;
        const HTMLToken* token = nullptr;
        const HTMLToken* link = nullptr;
        uint32_t flags = 3; // 1 click, 2 change
        bool drawnThisPass = false;
        bool drawnLastPass = false;
    };

    void NewDocument(const CXURL& base, std::string text, const Zel::PString& sourceName, bool localise);
    void DestroyElements();
    ObjectEntry* FindEntry(const IElement* element);
    ObjectEntry CreateElement(const HTMLToken* token, float x0, float y0, float x1, float y1, const HTMLToken* link);
    void DrawElements(DisplayInterface& display);
    bool DispatchPointer(uint64_t pointer, UIPoint point, uint32_t flags);
    void LayoutTable(GlyphLine& line, const HTMLStyle& style, const HTMLToken* token, HTMLLayoutContext& c);
    float MeasureTable(GlyphLine& line, const HTMLStyle& style, const HTMLToken* token, HTMLLayoutContext& c,
                       HTMLTableLayout& layout);
    void LayoutRows(GlyphLine& line, const HTMLToken* first, HTMLLayoutContext& c, HTMLTableLayout& layout);
    void LayoutCells(GlyphLine& line, const HTMLToken* first, uint32_t row, HTMLLayoutContext& c,
                     HTMLTableLayout& layout);
    void LayoutRect(GlyphLine& line, const HTMLStyle& style, const HTMLToken* token, HTMLLayoutContext& c);
    void AddImage(GlyphLine& line, const HTMLStyle& style, const HTMLToken* token, HTMLLayoutContext& c,
                  bool animation);
    void AddObject(GlyphLine& line, const HTMLStyle& style, const HTMLToken* token, HTMLLayoutContext& c);
    void DrawRect(float x0, float y0, float x1, float y1, const float* colour);
    float Width() const { return right - left; }
    void UpdateInvisibleBar();

    float m_opacity = 1.0f;
    std::unique_ptr<IScrollBar> m_scrollBar;
    float m_textColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::unique_ptr<HTMLDocument> m_document;
    bool m_scrollDisabled = false;
    float m_contentHeight = 0.0f;
    bool m_needsMeasuring = true;
    bool m_laidOut = true;
    uint32_t m_pageSerial = 0;
    std::vector<ObjectEntry> m_objects;
    std::map<Zel::PString, IElement*> m_ids;
    std::map<Zel::PString, Zel::PString> m_textValues;
    IRect2 m_lastRect{0, 0, 0, 0};
    mutable float m_pointerX = -10000.0f;
    mutable float m_pointerY = -10000.0f;
    mutable const HTMLToken* m_hoverLink = nullptr;
    const HTMLToken* m_pressedLink = nullptr;
    const HTMLToken* m_computedHover = nullptr;
    float m_scale = 1.0f / 3.0f;
    float m_opacityMultiplier = 1.0f;
    std::unique_ptr<GlyphLine> m_line;
    DisplayInterface* m_drawing = nullptr;
    HTMLLocaleSource* m_localeSource = nullptr;
    bool m_localiseFiles = false;
    bool m_scrollShown = false;
};
