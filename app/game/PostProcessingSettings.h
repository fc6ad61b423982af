#pragma once

#include "memory/CXAutoReference.h"

#include <cstdint>
#include <string>
#include <vector>

class PostProcessingController;
class PostProcessingEffect;
class PostProcessingEffectBloom;
class PostProcessingEffectConvolution;
class PostProcessingEffectDepthOfField;
class PostProcessingEffectSSAO;
class PostProcessingEffectSunShafts;
class PostProcessingEffectTonemapping;

// What the post-processing settings window edits: the chain's mode and the
// eight effects of its manual list (sun shafts, bloom, convolution, tone
// mapping, greyscale, sepia, ambient occlusion, depth of field) with their
// parameters, one per row of the window. Each parameter keeps the value it
// last gave its effect, clamped to the effect's range, and shows it as the
// window does ("%f", "%d", a popup index or a check box). The effects are
// the window's own until a chain takes them: Apply adds them to an empty
// manual list, sets the mode, switches each effect on exactly when its group
// is checked in the manual mode and writes the options of the switched-on
// ones; the effects themselves carry every change to the renderer.
//
// An effect list a chain already holds (a later window's) is taken over:
// its enabled flags and the values the effects report are shown; values an
// effect keeps to itself start from the initial ones.
//
// Main thread only; a chain's effects are changed only under its Apply.
class PostProcessingSettings
{
public:
    enum class Kind : uint8_t
    {
        Group,   // the effect's check box
        Check,   // a check box of a group
        Decimal, // an edit box, "%f"
        Integer, // an edit box, "%d"
        Popup    // a drop-down list; its value is the item index
    };
    enum Effect : uint8_t
    {
        kSunShafts,
        kBloom,
        kConvolution,
        kTonemapping,
        kGreyscale,
        kSepia,
        kSSAO,
        kDepthOfField,
        kEffectCount
    };
    // The modes of the chain, in the mode popup's order.
    static constexpr int32_t kModeCount = 4, kManualMode = 3;

    struct Row
    {
        const char* id;    // the parameter's name in this model ("sun.intensity")
        const char* label; // the text key of its caption or check box
        Kind kind;
        Effect effect;
        int32_t y; // its top in the scrolled panel
        std::vector<const char*> items; // a popup's items (text keys or plain texts)
    };
    // The rows in the window's order, top to bottom.
    static const std::vector<Row>& Rows();
    static const Row* FindRow(const std::string& id);

    // Effects of its own with their initial values, or the first eight of
    // the chain's manual list when it holds them.
    explicit PostProcessingSettings(PostProcessingController* chain = nullptr);
    ~PostProcessingSettings();
    PostProcessingSettings(const PostProcessingSettings&) = delete;
    PostProcessingSettings& operator=(const PostProcessingSettings&) = delete;

    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode);
    bool IsManual() const { return m_mode == kManualMode; }

    // A check box's or popup's value (0 or 1, the item index), or an edit
    // box's number.
    double GetValue(const std::string& id) const;
    // The text an edit box shows ("%f" or "%d"); empty for other rows.
    std::string GetText(const std::string& id) const;
    // An edit box's text read as its number and given to the effect
    // (clamped); text that is not a number keeps the value. False for no
    // such edit box.
    bool SetText(const std::string& id, const std::string& text);
    // A check box (0 or 1) or a popup's index.
    bool SetChoice(const std::string& id, int32_t value);
    // The row's control takes input now: the mode, its group and the rows it depends on.
    bool IsEnabled(const std::string& id) const;

    // Hands the state to the chain (nothing without one): see above.
    void Apply(PostProcessingController* chain);

    PostProcessingEffect* GetEffect(Effect effect) const { return m_effects[effect].Get(); }

    // The window's number forms: a decimal is an optional "-", digits and
    // at most one "."; an integer an optional "-" and digits (empty: 0).
    static bool ParseDecimal(const std::string& text, double& value);
    static bool ParseInteger(const std::string& text, int64_t& value);

private:
    struct Value
    {
        const Row* row;
        double value;
    };
    Value* Find(const std::string& id);
    const Value* Find(const std::string& id) const;
    double Get(const char* id) const { return GetValue(id); }
    // Clamps as the effect does and hands the value on.
    void Store(Value& value, double number);
    void TakeReported();

    CXAutoReference<PostProcessingEffect> m_effects[kEffectCount];
    std::vector<Value> m_values;
    int32_t m_mode = 2;
};
