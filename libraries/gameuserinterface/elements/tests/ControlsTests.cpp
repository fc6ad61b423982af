/*
 * Feeds hand-made mouse, key and character events to the controls and checks two results: the
 * state the control ends up in and the codes it reports. The usual test puts a control under an
 * EventSink, sends press, hold and release states, and compares the recorded codes with their
 * order. Events go straight to the control or in through its parent; no window system runs here.
 * The clipboard and the application clock are reached through static calls, so a test that cuts or
 * pastes installs a fake for its own scope, and the one that moves the clock sets it back to 0.
 */
#include "ElementTestSupport.h"

#include "clock/AppClock.h"
#include "controls/IButton.h"
#include "controls/IDial.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "element/UIServices.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The parent that notes every child event that reaches it.
class EventSink : public IElement
{
public:
    // Code and source are pushed together, so the two lists match index by index until a test
    // clears one of them alone. After such a clear, read only the list that was cleared or clear
    // both.
    void OnChildEvent(IElement* source, int32_t code) override
    {
        events.push_back(code);
        sources.push_back(source);
    }
    std::vector<int32_t> events;
    std::vector<IElement*> sources;
};

// Builds a control 50 wide and 20 high at (10,10), so the point (20,20) used by the tests lies
// inside it, and hangs it under the given parent.
template <typename T>
std::unique_ptr<T> Placed(IElement* parent)
{
    auto element = std::make_unique<T>();
    element->left = 10;
    element->top = 10;
    element->right = 60;
    element->bottom = 30;
    // The parent is handed a raw pointer while the unique_ptr stays the owner, which is why the
    // tests detach the control before the two go out of scope.
    IElement::AttachChild(parent, element.get());
    return element;
}

// The state has one bit for "down now" and one for "down before". A press has only the first, a
// hold has both, a release has only the second, and 0 is a pointer event with no button involved.
constexpr uint32_t kPress = UIMouse::kLeftDown;
constexpr uint32_t kHold = UIMouse::kLeftDown | UIMouse::kLeftWasDown;
constexpr uint32_t kRelease = UIMouse::kLeftWasDown;

// The click must come last, after the down and up codes, for the left and the right button alike.
// Only the final code differs between them.
TEST(IButton, ClicksOnReleaseWithTheButtonsCode)
{
    struct Case
    {
        uint32_t press, release;
        int32_t click;
    };
    const Case cases[] = {{kPress, kRelease, UIEvent::kClicked},
                          {UIMouse::kRightDown, UIMouse::kRightWasDown, UIEvent::kRightClicked}};
    for (const Case& c : cases) {
        // Each case gets its own parent, so the codes of the left button cannot mix with those of
        // the right one.
        EventSink parent;
        parent.left = parent.top = 0;
        parent.right = parent.bottom = 100;
        auto button = Placed<IButton>(&parent);
        // The press enters through the parent, so the parent needs bounds that hold the point too:
        // (20,20) is inside its 0..100 square and inside the button's 10..60 by 10..30.
        EXPECT_TRUE(parent.OnMouseButton(0, UIPoint{20, 20}, c.press));
        EXPECT_TRUE(parent.OnMouseButton(0, UIPoint{20, 20}, c.release));
        EXPECT_EQ(parent.events, (std::vector<int32_t>{UIEvent::kMouseDown, UIEvent::kMouseUp, c.click}));
        button->DetachFromParent();
    }
}

TEST(IButton, ReceiverGetsTheClickAndLeavingCancelsIt)
{
    EventSink parent;
    EventSink receiver;
    parent.left = parent.top = 0;
    parent.right = parent.bottom = 100;
    auto button = Placed<IButton>(&parent);
    auto other = Placed<IButton>(&parent);
    // Both buttons start on the same spot. Moving this one to 50..70 vertically leaves (20,20) to
    // the first button alone.
    other->MoveBy(0, 40);
    button->SetReceiver(&receiver);
    parent.OnMouseButton(0, UIPoint{20, 20}, kPress);
    parent.OnMouseButton(0, UIPoint{20, 20}, kRelease);
    // The receiver gets the click and nothing else; the down and up codes are not sent to it. The
    // source is still the button, so one receiver can tell several buttons apart.
    EXPECT_EQ(receiver.events, (std::vector<int32_t>{UIEvent::kClicked}));
    EXPECT_EQ(receiver.sources[0], button.get());

    // Pressed, then the pointer is taken away: 101 and no click.
    receiver.events.clear();
    parent.events.clear();
    parent.OnMouseButton(0, UIPoint{20, 20}, kPress);
    // Losing the pointer ends the press without a release, so no later event may complete the
    // click.
    button->ReleasePointer(0);
    EXPECT_TRUE(receiver.events.empty());
    EXPECT_EQ(parent.events.back(), UIEvent::kMouseLeave);

    // A disabled button absorbs presses without a word.
    parent.events.clear();
    button->SetDisabled(true);
    EXPECT_TRUE(button->OnMouseButton(0, UIPoint{20, 20}, kPress));
    EXPECT_TRUE(parent.events.empty());
    button->DetachFromParent();
    other->DetachFromParent();
}

// Unlike a plain button, which drops the click when its pointer is released this way, the attached
// kind turns that moment into the click. Its owner hears only that one code, not the press before
// it.
TEST(IButton, AttachedButtonClicksItsOwnerWhenThePointerGoes)
{
    EventSink owner;
    IButtonAttached button;
    button.SetOwner(&owner);
    button.OnMouseButton(0, UIPoint{0, 0}, kPress);
    button.ReleasePointer(0);
    EXPECT_EQ(owner.events, (std::vector<int32_t>{UIEvent::kClicked}));
}

// One press, two holds and one release must give three clicks but a single down code: a hold
// repeats the click without counting as a new press.
TEST(IButton, RepeatingButtonClicksWhileHeld)
{
    EventSink parent;
    auto button = Placed<IButton>(&parent);
    button->SetRepeat(true);
    button->OnMouseButton(0, UIPoint{20, 20}, kPress);
    button->OnMouseButton(0, UIPoint{20, 20}, kHold);
    button->OnMouseButton(0, UIPoint{20, 20}, kHold);
    button->OnPointerUp(0);
    int32_t clicks = 0;
    int32_t presses = 0;
    for (int32_t code : parent.events) {
        // The comparison yields 0 or 1, so each sum is a count of matching codes, whatever their
        // order.
        clicks += code == UIEvent::kClicked;
        presses += code == UIEvent::kMouseDown;
    }
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(presses, 1);
    button->DetachFromParent();
}

// Activating from code needs no pointer event. With no receiver set, the click codes go to the
// parent instead of getting lost.
TEST(IButton, ActivatePrimaryWithoutReceiverReachesTheParent)
{
    EventSink parent;
    auto button = Placed<IButton>(&parent);
    button->ActivatePrimary();
    EXPECT_EQ(parent.events.back(), UIEvent::kClicked);
    button->ActivateSecondary();
    EXPECT_EQ(parent.events.back(), UIEvent::kRightClicked);
    button->DetachFromParent();
}

TEST(IRadio, ChecksOnReleaseAndUnchecksItsGroup)
{
    EventSink parent;
    auto a = Placed<IRadio>(&parent);
    auto b = Placed<IRadio>(&parent);
    b->MoveBy(0, 40);
    // Linked from both sides, so that either radio has the other in its group.
    a->AddToGroup(b.get());
    b->AddToGroup(a.get());
    b->SetChecked(true);
    a->OnMouseButton(0, UIPoint{20, 20}, kPress);
    a->OnPointerUp(0);
    // The check changes before the up and click codes go out, so a parent that reacts to the click
    // already sees the new state. The single change code also shows that neither SetChecked on b
    // nor its unchecking by the group is reported.
    EXPECT_EQ(parent.events, (std::vector<int32_t>{UIEvent::kMouseDown, IRadio::kCheckedChanged, UIEvent::kMouseUp,
                                                   UIEvent::kClicked}));
    EXPECT_TRUE(a->IsChecked());
    EXPECT_FALSE(b->IsChecked());

    // Clicking it again keeps it checked and changes nothing.
    parent.events.clear();
    a->OnMouseButton(0, UIPoint{20, 20}, UIMouse::kLeftDown);
    a->OnPointerUp(0);
    EXPECT_EQ(parent.events, (std::vector<int32_t>{UIEvent::kMouseDown, UIEvent::kMouseUp, UIEvent::kClicked}));
    EXPECT_TRUE(a->IsChecked());

    // A toggle flips and leaves the group alone.
    a->SetToggle(true);
    // b is checked again so that a toggle which still cleared its group would be caught.
    b->SetChecked(true);
    parent.events.clear();
    a->OnMouseButton(0, UIPoint{20, 20}, kPress);
    a->OnPointerUp(0);
    EXPECT_FALSE(a->IsChecked());
    EXPECT_TRUE(b->IsChecked());
    EXPECT_EQ(parent.events[1], IRadio::kCheckedChanged);

    // A press that ends outside changes nothing, and its release does nothing.
    parent.events.clear();
    // The point is far outside, yet the event goes straight to the radio. It still reports the
    // down code but does not count itself as pressed, so the release that follows finds nothing to
    // finish.
    a->OnMouseButton(0, UIPoint{500, 500}, kPress);
    EXPECT_FALSE(a->IsPressed());
    a->OnPointerUp(0);
    EXPECT_FALSE(a->IsChecked());
    EXPECT_EQ(parent.events, (std::vector<int32_t>{UIEvent::kMouseDown}));
    a->DetachFromParent();
    b->DetachFromParent();
}

// A tap radio works like a momentary switch: it is checked at the press, stays so through the
// release, and is unchecked by the next pointer event that has no button down.
TEST(IRadio, TapAndLongPress)
{
    EventSink parent;
    auto tap = Placed<IRadio>(&parent);
    tap->SetRadioTap(true);
    AppClock::Set(10.0);
    tap->OnMouseButton(0, UIPoint{20, 20}, kPress);
    EXPECT_TRUE(tap->IsChecked());
    // Two seconds pass under a held button, enough for a long press. The second hold comes at the
    // same time as the first and must not report it again.
    AppClock::Set(12.0);
    tap->OnMouseButton(0, UIPoint{20, 20}, kHold);
    tap->OnMouseButton(0, UIPoint{20, 20}, kHold);
    int32_t longPresses = 0;
    for (int32_t code : parent.events)
        longPresses += code == UIEvent::kMouseRepeat;
    EXPECT_EQ(longPresses, 1);
    tap->OnPointerUp(0);
    EXPECT_TRUE(tap->IsChecked());
    tap->OnMouseButton(0, UIPoint{20, 20}, 0);
    EXPECT_FALSE(tap->IsChecked());
    EXPECT_EQ(parent.events.back(), IRadio::kCheckedChanged);
    // Put back because later tests read the same clock.
    AppClock::Set(0.0);

    // A disabled radio is unchecked by any pointer event.
    auto off = Placed<IRadio>(&parent);
    off->SetChecked(true);
    off->SetDisabled(true);
    off->OnMouseButton(0, UIPoint{20, 20}, 0);
    EXPECT_FALSE(off->IsChecked());
    tap->DetachFromParent();
    off->DetachFromParent();
}

// Tries 35 radios, more than the group holds. Those past the limit are refused with a false result
// and a log entry, and neither the radio itself nor one already added is taken.
TEST(IRadio, GroupsAreBounded)
{
    IRadio radio;
    std::vector<std::unique_ptr<IRadio>> others;
    LogCapture log;
    int32_t added = 0;
    for (int32_t i = 0; i < 35; ++i) {
        others.push_back(std::make_unique<IRadio>());
        added += radio.AddToGroup(others.back().get());
    }
    EXPECT_EQ(added, IRadio::kMaxGroup);
    EXPECT_EQ(radio.GetGroupCount(), IRadio::kMaxGroup);
    EXPECT_FALSE(radio.AddToGroup(&radio));
    EXPECT_FALSE(radio.AddToGroup(others[0].get()));
    EXPECT_FALSE(log.Take().empty());
}

// Stands in for the system clipboard while it is in scope: the constructor registers it and the
// destructor unregisters it, so only one may live at a time.
class FakeClipboard : public UIClipboard
{
public:
    FakeClipboard() { UIClipboard::Set(this); }
    ~FakeClipboard() override { UIClipboard::Set(nullptr); }
    bool SetText(const std::string& text) override
    {
        // The parameter hides the member of the same name, hence the explicit this.
        this->text = text;
        // Counting the writes shows that a copy was refused even when the text alone would not
        // tell.
        ++sets;
        return true;
    }
    std::string GetText() override { return text; }
    std::string text;
    int32_t sets = 0;
};

UIKeyEvent Key(int32_t code, bool ctrl = false, bool shift = false)
{
    UIKeyEvent key;
    key.keyCode = code;
    key.ctrl = ctrl;
    key.shift = shift;
    return key;
}

// Every byte is passed as one character, so this suits ASCII text only. The cast to unsigned char
// keeps a byte above 127 from turning into a huge value by sign extension.
void Type(IEditBox& box, const char* text)
{
    for (const char* p = text; *p; ++p)
        box.OnChar(uint32_t(static_cast<unsigned char>(*p)));
}

TEST(IEditBox, CopyAndPasteGoThroughTheClipboard)
{
    FakeClipboard clipboard;
    EventSink parent;
    auto box = Placed<IEditBox>(&parent);
    box->multiLine = false;
    box->SetText("hello world", false);
    box->SetSelection(0, 5);
    EXPECT_TRUE(box->OnKey(Key('C', true)));
    EXPECT_EQ(clipboard.text, "hello");
    // An empty selection at 11, the end of "hello world", makes the paste an insertion there
    // rather than a replacement.
    box->SetSelection(11, 11);
    EXPECT_TRUE(box->OnKey(Key('V', true)));
    EXPECT_EQ(box->GetText(), "hello worldhello");
    EXPECT_EQ(parent.events.back(), IEditBox::kTextChanged);

    // Cut removes the selection; a password box keeps its text to itself.
    box->SetSelection(0, 6);
    box->OnKey(Key('X', true));
    EXPECT_EQ(clipboard.text, "hello ");
    EXPECT_EQ(box->GetText(), "worldhello");
    box->password = true;
    box->SetSelection(0, 5);
    // Copy and cut on a password box must both leave the clipboard alone, and the cut must not
    // delete the text either, or it would be lost with no copy of it.
    const int32_t sets = clipboard.sets;
    box->OnKey(Key('C', true));
    box->OnKey(Key('X', true));
    EXPECT_EQ(clipboard.sets, sets);
    EXPECT_EQ(box->GetText(), "worldhello");
    box->DetachFromParent();
}

TEST(IEditBox, NumberModesNormaliseEveryKeystroke)
{
    FakeClipboard clipboard;
    EventSink parent;
    auto box = Placed<IEditBox>(&parent);
    box->multiLine = false;
    box->mode = IEditBox::kDecimal;
    box->decimals = 2;
    box->TakeFocus();
    // The third decimal is dropped as it is typed, because decimals is 2: "1.234" stays at "1.23".
    Type(*box, "1.234");
    EXPECT_EQ(box->GetText(), "1.23");
    box->floatMax = 10.0f;
    // Text set from code goes through the same rules: 55 is above the maximum of 10 and is written
    // back with two decimals.
    box->SetText("55", false);
    EXPECT_EQ(box->GetText(), "10.00");
    clipboard.text = "12a";
    // Selects all five characters of "10.00", so the paste would replace the whole text with
    // "12a". That is no number, so the old text stays.
    box->SetSelection(0, 5);
    box->OnKey(Key('V', true));
    EXPECT_EQ(box->GetText(), "10.00");
    box->SetText("abc", false); // refused: not a number
    EXPECT_EQ(box->GetText(), "10.00");

    IEditBox whole;
    whole.mode = IEditBox::kWhole;
    // An empty whole-number box becomes 0, and once the minimum is 5 that 0 is raised to it.
    whole.Normalize();
    EXPECT_EQ(whole.GetText(), "0");
    whole.intMin = 5;
    whole.Normalize();
    EXPECT_EQ(whole.GetText(), "5");
    box->DetachFromParent();
}

TEST(IEditBox, LimitsHoldForTypingAndPasting)
{
    FakeClipboard clipboard;
    IEditBox box;
    // The limit counts bytes, not letters. With 3 allowed, one two-byte letter fits and a second
    // would make 4, so it is refused whole instead of being split in the middle.
    box.maxChars = 3;
    Type(box, "abcd");
    EXPECT_EQ(box.GetText(), "abc");
    box.SetText("", false);
    clipboard.text = "\xD0\x96\xD0\x96xyz"; // two Cyrillic letters, two bytes each
    box.OnKey(Key('V', true));
    EXPECT_EQ(box.GetText(), "\xD0\x96"); // cut at a whole character
    box.SetText("", false);
    EXPECT_TRUE(box.OnChar(0x0416));
    EXPECT_EQ(box.GetText(), "\xD0\x96"); // typed as UTF-8, not as a code-page byte
    EXPECT_FALSE(box.OnChar(0x0416));     // a third and fourth byte would pass the limit
    box.readOnly = true;
    EXPECT_FALSE(box.OnChar('a'));
}

// The key codes are the Windows virtual keys: 8 Backspace, 13 Enter, 35 End, 36 Home, 37 Left, 46
// Delete.
TEST(IEditBox, KeysEditAndMoveTheCaret)
{
    EventSink parent;
    auto box = Placed<IEditBox>(&parent);
    box->multiLine = false;
    box->SetText("abcdef", false);
    // An anchor of -1 means that nothing is selected; the caret stands at the end.
    box->SetSelection(-1, 6);
    // Shift+Left extends from where the caret was; Left without shift ends the selection.
    box->OnKey(Key(37, false, true));
    box->OnKey(Key(37, false, true));
    EXPECT_EQ(box->GetAnchor(), 6);
    EXPECT_EQ(box->GetCaret(), 4);
    parent.events.clear();
    // Backspace with a selection removes just the selection, here 4 to 6, and reports one change
    // rather than one per character.
    box->OnKey(Key(8));
    EXPECT_EQ(box->GetText(), "abcd");
    EXPECT_EQ(parent.events, (std::vector<int32_t>{IEditBox::kTextChanged}));
    box->OnKey(Key(37));
    EXPECT_EQ(box->GetAnchor(), -1);
    EXPECT_EQ(box->GetCaret(), 3);
    // The caret is at 3, so Delete takes the "d" after it.
    box->OnKey(Key(46));
    EXPECT_EQ(box->GetText(), "abc");
    box->OnKey(Key(36));
    EXPECT_EQ(box->GetCaret(), 0);
    box->OnKey(Key(35));
    EXPECT_EQ(box->GetCaret(), 3);

    parent.events.clear();
    // In a single-line box Enter leaves the text alone and is reported to the parent; with
    // multiLine set, the same key adds a line break.
    box->OnKey(Key(13));
    EXPECT_EQ(box->GetText(), "abc");
    EXPECT_EQ(parent.events, (std::vector<int32_t>{IEditBox::kEnter}));
    parent.events.clear();
    box->SetText("abc", false);
    EXPECT_TRUE(parent.events.empty());

    box->multiLine = true;
    box->OnKey(Key(13));
    EXPECT_EQ(box->GetText(), "abc\n");
    box->OnKey(Key('A', true));
    EXPECT_EQ(box->GetAnchor(), 0);
    EXPECT_EQ(box->GetCaret(), 4);
    EXPECT_FALSE(box->OnKey(Key(112))); // F1 is not the box's
    box->DetachFromParent();
}

// The words of "one two  three" start at 0, 4 and 9. A word step passes over both spaces in one
// go, and marking at 5 selects from 4 up to, but not including, 7.
TEST(IEditBox, WordsAndDoubleClicks)
{
    IEditBox box;
    box.SetText("one two  three", false);
    box.SetSelection(-1, 1);
    box.CaretLeft();
    EXPECT_EQ(box.GetCaret(), 0);
    box.WordRight();
    EXPECT_EQ(box.GetCaret(), 4);
    box.WordRight();
    EXPECT_EQ(box.GetCaret(), 9);
    box.WordLeft();
    EXPECT_EQ(box.GetCaret(), 4);
    box.MarkWordAt(5);
    EXPECT_EQ(box.GetAnchor(), 4);
    EXPECT_EQ(box.GetCaret(), 7);
    box.MarkWordAt(3); // on a space: nothing
    EXPECT_EQ(box.GetAnchor(), 4);
}

TEST(IDial, DragsStayInsideTheRangeAndReportChanges)
{
    EventSink parent;
    auto dial = std::make_unique<IDial>();
    dial->left = dial->top = 0;
    dial->right = dial->bottom = 100;
    IElement::AttachChild(&parent, dial.get());
    // Positions are fractions of a full turn. This dial runs from 0.1 to 0.9, which leaves a gap
    // at the bottom that its target may never enter.
    dial->Configure(0.1f, 0.9f, 0.0f, 10.0f, 0.0f, 0.1f, 0.5f);
    // The point of the pointer whose direction is the value p (0 down, 0.5 up).
    auto at = [](float p) {
        // Radius 70 around the centre (50,50). At p = 0.25 this gives (-20,50), straight left, so
        // p grows clockwise from the bottom.
        return UIPoint{50.0f - 70.0f * std::sin(6.2831855f * p), 50.0f + 70.0f * std::cos(6.2831855f * p)};
    };
    // A press in the gap goes to the nearer end: 0.95 to 0.9, and 0.05 to 0.1.
    dial->OnMouseButton(0, at(0.95f), kPress);
    EXPECT_FLOAT_EQ(dial->GetTargetValue(), 0.9f);
    dial->OnMouseButton(0, at(0.05f), kPress);
    EXPECT_FLOAT_EQ(dial->GetTargetValue(), 0.1f);
    dial->OnMouseButton(0, at(0.85f), kPress);
    EXPECT_NEAR(dial->GetTargetValue(), 0.85f, 1e-4);
    uitest::RecordingDrawTarget target;
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 800, 600, &target);
    for (int i = 0; i < 40; ++i) {
        display->PushState();
        dial->Draw(*display);
        display->PopState();
    }
    // Past the top end during a drag: held at the end, not thrown to the bottom.
    dial->OnMouseButton(0, at(0.97f), kHold);
    EXPECT_FLOAT_EQ(dial->GetTargetValue(), 0.9f);
    // A fresh press at 0.03 would go to 0.1. During a drag that came over the top end it stays at
    // 0.9, until the pointer is back inside the range.
    dial->OnMouseButton(0, at(0.03f), kHold);
    EXPECT_FLOAT_EQ(dial->GetTargetValue(), 0.9f);
    dial->OnMouseButton(0, at(0.5f), kHold);
    EXPECT_NEAR(dial->GetTargetValue(), 0.5f, 1e-4);

    // An integer picked up from outside sends nothing; a drag by one unit sends 108.
    auto knob = std::make_unique<IDial>();
    knob->left = knob->top = 0;
    knob->right = knob->bottom = 100;
    IElement::AttachChild(&parent, knob.get());
    // A quarter turn covers the values 0 to 8, so the position 0.125 is half of it and gives 4.
    knob->Configure(0.0f, 0.25f, 0.0f, 8.0f, 1.0f, 0.03125f, 0.0f);
    int32_t value = 3;
    knob->BindIntVariable(&value);
    parent.events.clear();
    display->PushState();
    // The draw is where the knob meets the bound value; it must neither write to the integer nor
    // report a change.
    knob->Draw(*display);
    display->PopState();
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(parent.events.empty());
    knob->OnMouseButton(0, at(0.125f), kPress);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(parent.events, (std::vector<int32_t>{UIEvent::kValueChanged}));
    knob->ActivatePrimary();
    EXPECT_EQ(value, 3);
    knob->SetRange(1.0f, 40.0f, 4.0f, 8.0f);
    EXPECT_EQ(knob->CountMarks(), 9u);
    display->End();
    dial->DetachFromParent();
    knob->DetachFromParent();
}

} // namespace
