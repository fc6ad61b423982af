#pragma once

#include "containers/TagContainer.h"
#include "pane/IScrollablePane.h"
#include "results/ResultsLog.h"
#include "tags/ConfigTag.h"

#include <map>
#include <string>

class IEditBox;
class IScrollBar;
class IStatic;

// A scrollable column of rows that edits one named group of an asset
// configuration's values: the validation definitions of the configuration's
// "kind" name the group's "fields" (Build), each row is a label and a
// one-line value box, values are read from (LoadValues) and written back to
// (SaveValues) a configuration, and every edit is validated as it is typed:
// a row with errors turns red, one with warnings orange, and the box's
// tooltip lists the messages. Invalid text is kept and saved all the same.
//
// A field name is a path: "x/y" is tag y of container x. Only rows of the
// types "string", "int" and "float" show anything; other rows keep their
// place in the column and load and save nothing. Rows are 26 pixels apart.
//
// The pane owns its rows and its scroll bar. One thread, no locks.
class IAssetInterfaceGroup : public IScrollablePane
{
public:
    static constexpr float kRowHeight = 16.0f;
    static constexpr float kRowGap = 10.0f;
    static constexpr float kBarWidth = 16.0f;

    // One row: a label and a value box (id 'VALU'); also the tag the
    // validation library checks.
    class IField : public IElement, public ConfigTag
    {
    public:
        static constexpr float kBoxWidth = 80.0f;

        IField();
        ~IField() override;

        // False (and no children) unless the definition's "kind" is "value"
        // and its "type" one of the three edited types.
        bool Init(const Zel::PString& name, const TagContainer& definition, const TagContainer& configuration);
        void LoadValue(const TagContainer& configuration);
        void SaveValue(TagContainer& configuration);

        void Draw(DisplayInterface& display) override;
        void OnChildEvent(IElement* source, int32_t code) override;

        // ConfigTag: the part after the last '/'; the box's text; the path
        // part before the last '/' ("x" of x/y, "/y" of x/y/z); the type code.
        Zel::PString GetName() const override;
        Zel::PString GetValue() const override;
        Zel::PString GetContainerName() const override;
        int32_t GetDataType() const override;

        const Zel::PString& GetFieldName() const { return m_name; }
        ResultsLog& GetLog() { return m_log; }
        IEditBox* GetValueBox() const { return m_box; }
        IStatic* GetLabel() const { return m_label; }

    private:
        bool IsEditedType() const;
        void DestroyChildren();

        TagContainer m_definition;
        ResultsLog m_log;
        IStatic* m_label = nullptr;
        IEditBox* m_box = nullptr;
    };

    IAssetInterfaceGroup();
    ~IAssetInterfaceGroup() override;

    // (Re)creates the rows of the group for the configuration's kind; no rows
    // when the kind has no such group.
    void Build(const Zel::PString& groupName, const TagContainer& configuration);
    void LoadValues(const TagContainer& configuration);
    void SaveValues(TagContainer& configuration);
    void ClearFields();

    bool OnMouseWheel(float amount) override;
    void OnResized() override;

    IScrollBar* GetBar() const { return m_bar; }
    const TagContainer& GetDefinition() const { return m_definition; }
    IField* FindField(const char* name) const;
    size_t GetFieldCount() const { return m_fields.size(); }

    // The text at a path of a configuration ("" when any part is missing), and
    // the write of one: containers made as needed, an empty text removes the
    // tag, "int" and "float" store numbers.
    static std::string ReadPath(const TagContainer& configuration, const char* path);
    static void WritePath(TagContainer& configuration, const char* path, const std::string& text, const char* type);

private:
    struct ByteOrder
    {
        bool operator()(const std::string& a, const std::string& b) const { return a < b; }
    };
    void PlaceBar();

    IScrollBar* m_bar = nullptr;
    TagContainer m_definition;
    std::map<std::string, IField*, ByteOrder> m_fields;
};
