/*
 * Tests security tokens, the system calls they authorise, and two helpers of the HTML buffer and
 * image classes. A token records which issuer granted which rights to which recipient; TokenTest
 * supplies the context and the script arrays that rights are passed in. SystemCallTest builds on
 * it, since a request is carried out only when its caller holds the right from the asset that owns
 * that group of settings. Requests leave their mark in the engine settings, in a log scope or in a
 * fake control set service, and the tests look there as well as at the returned status. The last
 * two tests need no fixture.
 */
#include "ClassesTestSupport.h"

#include "html/GSOHTMLBuffer.h"
#include "image/GSOImage.h"
#include "syscalls/GSSystemCalls.h"
#include "token/GSOSecurityToken.h"

#include "context/HolvarScriptContext.h"
#include "objects/ScriptableObject.h"
#include "results/VoskLogContext.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <memory>

using namespace classestest;
using namespace GSRuntime;

namespace {

// A scriptable object of an asset, without a script.
class Issuer : public ScriptableObject
{
public:
    Issuer(HolvarScriptContext* context, const KUID& kuid) : ScriptableObject(context)
    {
        // The spec ties the object to the given KUID. This is how a token can be asked for its
        // issuer by asset, and how a system call can tell which asset issued a right.
        m_spec = SpecsManager::Get()->CreateSpec(kuid, nullptr, TagContainer::MakeNew());
    }
    SpecReference GetSpec() override { return m_spec; }

private:
    SpecReference m_spec;
};

// Lines of the thread's log scope.
class RecordingLog : public VoskLogContext
{
public:
    RecordingLog() : VoskLogContext(CXString("test"), KUID::Null()) {}
    void Log(int32_t level, const char* text, const KUID&) override
    {
        // The level goes in front of the text, so an expected line reads "1
        // HolvarScriptContext::...". A null text is recorded as empty, and the KUID is dropped.
        lines.push_back(std::to_string(level) + " " + (text ? text : ""));
    }
    std::vector<std::string> lines;
};

class TokenTest : public ScriptsFixture
{
protected:
    // A script array of strings (one count, released by the test).
    uint64_t Rights(std::initializer_list<const char*> names)
    {
        auto* array = new GSArray(&context, true);
        int64_t i = 0;
        for (const char* name : names)
            array->SetReference(i++, (new GSString(&context, name))->GetInstance(), false, nullptr);
        // The fixture keeps the one count and releases it in TearDown. Callers get the same
        // instance without a count of their own, so they must not release it.
        m_arrays.push_back(array->GetInstance());
        return array->GetInstance();
    }
    void TearDown() override
    {
        for (uint64_t a : m_arrays)
            GSReleaseReference(a);
        ScriptsFixture::TearDown();
    }

    // As a member, the context is destroyed only after TearDown has run, so it still exists when
    // the arrays are released.
    HolvarScriptContext context;

private:
    std::vector<uint64_t> m_arrays;
};

// kA and kB issue tokens, kK is the first recipient and kN the one that rights are passed on to.
// In the re-issue test kK also acts as an issuer, and kB as the stranger without authority.
const KUID kA(10, 1, 0);
const KUID kB(10, 2, 0);
const KUID kK(20, 1, 0);
const KUID kN(30, 1, 0);

TEST_F(TokenTest, RightsAreGrantedByIssuerToRecipientExactly)
{
    Issuer a(&context, kA);
    Issuer b(&context, kB);
    GSOSecurityToken token(&context, &a, kK, Rights({"Achievements.Award", "AdminAccess"}));
    struct Case
    {
        KUID recipient;
        ScriptableObject* issuer;
        const char* right;
        bool granted;
    };
    // Recipient, issuer and right must all match the grant. The empty, null and KUID::Null() rows
    // must simply give false.
    const Case cases[] = {
        {kK, &a, "Achievements.Award", true},
        {kK, &a, "AdminAccess", true},
        {kK, &b, "Achievements.Award", false}, // another issuer
        {kK, &a, "achievements.award", false}, // letter case counts
        {kN, &a, "AdminAccess", false},        // another recipient
        {kK, &a, "", false},
        {kK, &a, nullptr, false},
        {kK, nullptr, "AdminAccess", false},
        {KUID::Null(), &a, "AdminAccess", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(token.HasRight(c.recipient, c.issuer, c.right), c.granted)
            << c.recipient.ToString().TextOrEmpty() << " " << (c.right ? c.right : "(null)");
    EXPECT_EQ(token.FindIssuerByKUID(kA), &a);
    // The object b exists, but it granted nothing in this token, so it is not found.
    EXPECT_EQ(token.FindIssuerByKUID(kB), nullptr);
}

TEST_F(TokenTest, AnIssuerThatHasGoneGrantsNothingAndIsNotFound)
{
    auto a = std::make_unique<Issuer>(&context, kA);
    GSOSecurityToken token(&context, a.get(), kK, Rights({"AdminAccess"}));
    ASSERT_EQ(token.FindIssuerByKUID(kA), a.get());
    // The token must not keep its issuer alive or hold on to a dangling pointer: once the object
    // is destroyed, the lookup gives null.
    a.reset();
    EXPECT_EQ(token.FindIssuerByKUID(kA), nullptr);
    // An object of the same asset made later is another issuer.
    Issuer again(&context, kA);
    // A grant belongs to the issuing object and not to its KUID, so the same asset loaded again
    // does not get back the rights it once gave.
    EXPECT_FALSE(token.HasRight(kK, &again, "AdminAccess"));
    EXPECT_EQ(token.FindIssuerByKUID(kA), nullptr);
}

TEST_F(TokenTest, ReIssuingByDelegationByTheIssuerAndWithoutAuthority)
{
    Issuer a(&context, kA);
    Issuer k(&context, kK);
    Issuer stranger(&context, kB);
    GSOSecurityToken token(&context, &a, kK, Rights({"duplicate-token", "AdminAccess"}));

    // K holds "duplicate-token": it passes on what it holds, nothing more.
    std::unique_ptr<GSOSecurityToken> delegated(
        GSOSecurityToken::ReIssueToken(token, &k, kN, Rights({"AdminAccess", "MultiplayerGame.Admin"})));
    ASSERT_NE(delegated, nullptr);
    // Delegation adds to the token: A's grant to K is still there, and K's grant to N stands
    // beside it with K as the issuer.
    EXPECT_TRUE(delegated->HasRight(kK, &a, "AdminAccess"));
    EXPECT_TRUE(delegated->HasRight(kN, &k, "AdminAccess"));
    // K asked for this right without holding it. It is left out, while the rest of the request
    // still succeeds.
    EXPECT_FALSE(delegated->HasRight(kN, &k, "MultiplayerGame.Admin"));

    // The issuer itself re-issues to the new recipient: A -> {N -> rights}.
    std::unique_ptr<GSOSecurityToken> byIssuer(GSOSecurityToken::ReIssueToken(token, &a, kN, Rights({"Other"})));
    ASSERT_NE(byIssuer, nullptr);
    // The issuer is not limited to what the token holds: "Other" was not in it. Unlike delegation,
    // the result does not carry over the earlier grant to K.
    EXPECT_TRUE(byIssuer->HasRight(kN, &a, "Other"));
    EXPECT_FALSE(byIssuer->HasRight(kK, &a, "AdminAccess"));

    engineLog.Take();
    EXPECT_EQ(GSOSecurityToken::ReIssueToken(token, &stranger, kN, Rights({"AdminAccess"})), nullptr);
    EXPECT_EQ(engineLog.Count(
                  "GSOSecurityToken::ReIssueToken> Unauthorised attempt made to re-issue security token (<kuid:10:2>)"),
              1u);
    // Empty rights: null, silently.
    EXPECT_EQ(GSOSecurityToken::ReIssueToken(token, &a, kN, Rights({})), nullptr);
    // The count is still 1 from the stranger's attempt, so the call with empty rights logged
    // nothing of this kind.
    EXPECT_EQ(engineLog.Count("Unauthorised"), 1u);
}

TEST_F(TokenTest, MergingCopiesTheFirstTokenAndUnitesTheOthers)
{
    Issuer a(&context, kA);
    Issuer b(&context, kB);
    GSOSecurityToken first(&context, &a, kK, Rights({"One"}));
    GSOSecurityToken second(&context, &a, kK, Rights({"Two"}));
    GSOSecurityToken third(&context, &b, kN, Rights({"Three"}));
    // Null entries are skipped wherever they stand, even before the first token. The first and
    // second token share issuer and recipient, so their rights must end up together under one
    // grant.
    std::unique_ptr<GSOSecurityToken> merged(
        GSOSecurityToken::MergeTokens(&context, {nullptr, &first, nullptr, &second, &third}));
    ASSERT_NE(merged, nullptr);
    EXPECT_TRUE(merged->HasRight(kK, &a, "One"));
    EXPECT_TRUE(merged->HasRight(kK, &a, "Two"));
    EXPECT_TRUE(merged->HasRight(kN, &b, "Three"));
    EXPECT_FALSE(first.HasRight(kK, &a, "Two")); // the first token is copied, not changed
    // Even a single token gives a new object. Returning third itself would make this unique_ptr
    // delete an object on the stack.
    std::unique_ptr<GSOSecurityToken> one(GSOSecurityToken::MergeTokens(&context, {&third}));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->grants.size(), 1u);
    EXPECT_EQ(GSOSecurityToken::MergeTokens(&context, {}), nullptr);
    // A script array without tokens gives null too.
    auto* empty = new GSArray(&context, true);
    EXPECT_EQ(GSOSecurityToken::MergeTokens(&context, empty->GetInstance()), nullptr);
    // This array was not made by Rights, so TearDown does not know it and it is released here.
    GSReleaseReference(empty->GetInstance());
}

class SystemCallTest : public TokenTest
{
protected:
    // Builds the arguments in the shape the video request reads: a soup named "draw-distance/",
    // with the slash, holding the step as "number".
    TagContainer SetDrawDistanceStep(float step)
    {
        TagContainer arguments = TagContainer::MakeNew();
        TagContainer child = TagContainer::MakeNew();
        child.SetFloat(Zel::PString("number"), step);
        arguments.SetSoup(Zel::PString("draw-distance/"), child);
        return arguments;
    }
    // A result without a status gives an empty string, which matches neither "ok" nor "refused".
    static std::string Status(const TagContainer& result)
    {
        return result.GetString(Zel::PString("status")).TextOrEmpty();
    }
};

TEST_F(SystemCallTest, SetVideoSettingsChangesTheDrawDistanceOnlyWithTheRightToken)
{
    RecordingLog log;
    const KUID settingsScript(40, 1, 0);
    Issuer owner(&context, GSSystemCalls::kVideoSettingsAsset);
    Issuer other(&context, kB);
    KOBSetSettingInt("render", "overall_draw_distance", 5000);

    struct Case
    {
        const char* what;
        ScriptableObject* issuer;
        KUID grantedTo;
        const char* right;
        KUID caller;
        bool changes;
    };
    // Each refused row differs from the last one in the issuer, the right, or who was granted it
    // and who calls. A token therefore works only for the caller it was granted to, whoever hands
    // it in.
    const Case cases[] = {
        {"another issuer", &other, settingsScript, GSSystemCalls::kRight, settingsScript, false},
        {"another right", &owner, settingsScript, "HolvarScript.Other", settingsScript, false},
        // A token granted to the settings script, held by another script.
        {"another caller", &owner, settingsScript, GSSystemCalls::kRight, kN, false},
        {"granted to the owner itself, called by another", &owner, GSSystemCalls::kVideoSettingsAsset,
         GSSystemCalls::kRight, settingsScript, false},
        {"the right token", &owner, settingsScript, GSSystemCalls::kRight, settingsScript, true},
    };
    for (const Case& c : cases) {
        // The setting goes back to 5000 for each case, so a change made in one round cannot decide
        // the next.
        KOBSetSettingInt("render", "overall_draw_distance", 5000);
        log.lines.clear();
        GSOSecurityToken token(&context, c.issuer, c.grantedTo, Rights({c.right}));
        const TagContainer result =
            GSSystemCalls::SystemCall(&token, c.caller, "set-video-settings", SetDrawDistanceStep(7.0f));
        // Step 7 stands for 8000, as DrawDistanceSteps shows; a refused request must leave 5000 in
        // place.
        EXPECT_EQ(KOBGetSettingInt("render", "overall_draw_distance", 0), c.changes ? 8000 : 5000) << c.what;
        EXPECT_EQ(Status(result), c.changes ? "ok" : "refused") << c.what;
        EXPECT_EQ(log.lines.size(), c.changes ? 0u : 1u) << c.what;
        // The size check above does not stop the test, so the guard keeps lines[0] from being read
        // on an empty list.
        if (!c.changes && !log.lines.empty()) {
            EXPECT_EQ(log.lines[0],
                      "1 HolvarScriptContext::HolvarSystemCall> unhandled request, name=set-video-settings");
        }
    }
    EXPECT_EQ(Status(GSSystemCalls::SystemCall(nullptr, settingsScript, "set-video-settings", SetDrawDistanceStep(1))),
              "refused");

    // Authorised for video, not for the control sets.
    GSOSecurityToken token(&context, &owner, settingsScript, Rights({GSSystemCalls::kRight}));
    log.lines.clear();
    EXPECT_EQ(
        Status(GSSystemCalls::SystemCall(&token, settingsScript, "reset-control-settings", TagContainer::MakeNew())),
        "refused");
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(Status(GSSystemCalls::SystemCall(&token, settingsScript, "no-such-request", TagContainer::MakeNew())),
              "refused");

    // Get: a stored 5000 reports step 6; step 11 leaves the distance as it was.
    KOBSetSettingInt("render", "overall_draw_distance", 5000);
    TagContainer got = GSSystemCalls::SystemCall(&token, settingsScript, "get-video-settings", TagContainer());
    // 5000 is not one of the steps. It lies between 4000, step 5, and 6000, step 6, and is
    // reported as 6; the fallback of -1 would show a missing number.
    EXPECT_EQ(got.GetSoup(Zel::PString("draw-distance/")).GetFloat(Zel::PString("number"), -1.0f), 6.0f);
    GSSystemCalls::SystemCall(&token, settingsScript, "set-video-settings", SetDrawDistanceStep(11.0f));
    EXPECT_EQ(KOBGetSettingInt("render", "overall_draw_distance", 0), 5000);
}

TEST_F(SystemCallTest, AnEmptyInterfaceSetWritesEveryDefault)
{
    const KUID settingsScript(40, 2, 0);
    Issuer owner(&context, GSSystemCalls::kInterfaceSettingsAsset);
    GSOSecurityToken token(&context, &owner, settingsScript, Rights({GSSystemCalls::kRight}));
    // These three values are set to the opposite of what is expected later, so each check proves
    // that the request wrote them.
    KOBSetSettingBool("interface", "show_compass", false);
    KOBSetSettingBool("general", "lock-menubar", false);
    KOBSetSettingInt("interface", "autosave_interval", 9);
    EXPECT_EQ(GSSystemCalls::SystemCall(&token, settingsScript, "set-interface-settings", TagContainer::MakeNew())
                  .GetString(Zel::PString("status"))
                  .CompareText("ok"),
              0);
    EXPECT_TRUE(KOBGetSettingBool("interface", "show_compass", false));
    EXPECT_TRUE(KOBGetSettingBool("general", "lock-menubar", false));
    // This setting and the next were not set beforehand. The fallback passed to each read is the
    // opposite of the expected value, so a setting that was never written fails the test.
    EXPECT_TRUE(KOBGetSettingBool("interface", "spline_point_rotation", false));
    EXPECT_FALSE(KOBGetSettingBool("interface", "contextual_osi", true));
    EXPECT_EQ(KOBGetSettingInt("interface", "autosave_interval", -1), 0);
}

// Control sets as the requests see them: two sets, bindings recorded.
class FakeControlSets : public GSSystemCalls::Services
{
public:
    bool IsControlSet(const KUID& kuid) override { return kuid == KUID(50, 1, 0) || kuid == KUID(50, 2, 0); }
    void ResetUserBindings(const KUID& kuid) override { resets.push_back(kuid.ToString().TextOrEmpty()); }
    // The map is sorted by container name, so the recorded text does not depend on the order of
    // the controls: brake comes before throttle although throttle was added first.
    void ApplyUserBindings(const KUID& kuid, const std::map<std::string, std::string>& keys) override
    {
        std::string text = std::string(kuid.ToString().TextOrEmpty()) + ":";
        for (const auto& [container, key] : keys)
            text += " " + container + "=" + key;
        applied.push_back(text);
    }
    std::vector<std::string> resets;
    std::vector<std::string> applied;
};

TEST_F(SystemCallTest, ControlSettingsJoinAndLowerTheirKeysPerSet)
{
    FakeControlSets sets;
    // The fake is a local object, so the service it replaces is put back at the end of the test.
    GSSystemCalls::Services* previous = GSSystemCalls::Services::Install(&sets);
    const KUID settingsScript(40, 3, 0);
    Issuer owner(&context, GSSystemCalls::kControlSettingsAsset);
    GSOSecurityToken token(&context, &owner, settingsScript, Rights({GSSystemCalls::kRight}));
    auto control = [](const char* container, const char* pri, const char* alt) {
        TagContainer c = TagContainer::MakeNew();
        c.SetString(Zel::PString("container"), Zel::PString(container));
        // A null key leaves its tag out altogether, which is not the same as an empty string.
        if (pri)
            c.SetString(Zel::PString("pri"), Zel::PString(pri));
        if (alt)
            c.SetString(Zel::PString("alt"), Zel::PString(alt));
        return c;
    };
    TagContainer first = TagContainer::MakeNew();
    // Both keys are lowered and joined by a comma, giving "key_w,pad_up". The brake below has only
    // an alternative key and gives "key_s" with no comma.
    first.SetSoup(Zel::PString("0"), control("throttle", "KEY_W", "Pad_Up"));
    first.SetSoup(Zel::PString("1"), control("brake", nullptr, "Key_S"));
    TagContainer second = TagContainer::MakeNew();
    second.SetSoup(Zel::PString("0"), control("horn", "KEY_H", nullptr));
    TagContainer arguments = TagContainer::MakeNew();
    // In this request the tag name is the KUID of the control set, while the reset request further
    // down takes it from the tag's value.
    arguments.SetSoup(Zel::PString("<kuid:50:1>"), first);
    arguments.SetSoup(Zel::PString("<kuid:9:9>"), TagContainer::MakeNew()); // no control set: skipped
    arguments.SetSoup(Zel::PString("<kuid:50:2>"), second);
    EXPECT_STREQ(GSSystemCalls::SystemCall(&token, settingsScript, "set-control-settings", arguments)
                     .GetString(Zel::PString("status"))
                     .TextOrEmpty(),
                 "ok");
    // The map lives for the whole request: the second set sees the first's keys too.
    EXPECT_EQ(sets.applied, (std::vector<std::string>{"<kuid:50:1>: brake=key_s throttle=key_w,pad_up",
                                                      "<kuid:50:2>: brake=key_s horn=key_h throttle=key_w,pad_up"}));

    TagContainer reset = TagContainer::MakeNew();
    reset.SetKUID(Zel::PString("a"), KUID(50, 2, 0));
    reset.SetKUID(Zel::PString("b"), KUID(9, 9, 0));
    GSSystemCalls::SystemCall(&token, settingsScript, "reset-control-settings", reset);
    // The entry for <kuid:9:9> is no control set, so it is passed over and only one reset is
    // recorded.
    EXPECT_EQ(sets.resets, std::vector<std::string>{"<kuid:50:2>"});
    GSSystemCalls::Services::Install(previous);
}

TEST_F(SystemCallTest, DrawDistanceSteps)
{
    const int32_t distances[] = {1500, 2000, 2500, 3000, 3500, 4000, 6000, 8000, 10000, 12500, 15000};
    for (int32_t i = 0; i <= 10; ++i) {
        // The second argument is what comes back for an index outside 0 to 10, so 77 must not
        // appear inside the range. Each distance in the table must also map back to its own index.
        EXPECT_EQ(GSSystemCalls::DrawDistanceFromIndex(i, 77), distances[i]);
        EXPECT_EQ(GSSystemCalls::DrawDistanceToIndex(distances[i]), i);
    }
    EXPECT_EQ(GSSystemCalls::DrawDistanceFromIndex(11, 77), 77);
    EXPECT_EQ(GSSystemCalls::DrawDistanceFromIndex(-1, 77), 77);
    // 5000 is exactly midway between steps 5 and 6 and goes to the higher one. Distances below the
    // table give the first step and those above it the last.
    EXPECT_EQ(GSSystemCalls::DrawDistanceToIndex(5000), 6);
    EXPECT_EQ(GSSystemCalls::DrawDistanceToIndex(100), 0);
    EXPECT_EQ(GSSystemCalls::DrawDistanceToIndex(20000), 10);
}

TEST(HTMLBufferEscape, LineEndsAndEntities)
{
    struct Case
    {
        const char* text;
        const char* escaped;
    };
    // A carriage return and a line feed side by side make one break in either order, while two
    // equal characters make two. The ampersands of the new entities are not escaped again, and
    // quotes stay as they are.
    const Case cases[] = {
        {"x<y>&z", "x&lt;y&gt;&amp;z"},
        {"a\r\nb\n\rc\rd\ne", "a<br>b<br>c<br>d<br>e"},
        {"\n\n", "<br><br>"},
        {"\"quotes\" 'stay'", "\"quotes\" 'stay'"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GSOHTMLBuffer::EscapeText(c.text), c.escaped) << c.text;
}

TEST(ImageCanvas, ColoursSaturateSizesAreCappedAndResizeKeepsPixels)
{
    EXPECT_EQ(GSOImage::PackColour(2.0f, 0.0f, 0.0f, 1.0f), GSOImage::PackColour(1.0f, 0.0f, 0.0f, 1.0f));
    // The bytes run alpha, red, green, blue from the top. Components are clamped to 0 to 1 first,
    // so -1 gives 0 and 2 gives 0xFF; 0.5 gives 0x80.
    EXPECT_EQ(GSOImage::PackColour(1.0f, 0.0f, 0.0f, 1.0f), 0xFFFF0000u);
    EXPECT_EQ(GSOImage::PackColour(-1.0f, 0.5f, 0.0f, 0.0f), 0x00008000u);

    struct Size
    {
        int32_t w, h;
        bool allowed;
    };
    // Two limits show here: a side of at most 8192 and at most 16777216 pixels, which both 4096 x
    // 4096 and 8192 x 2048 reach exactly. A side of zero or less is allowed whatever the other is.
    // The last two products do not fit in 32 bits, and 65536 x 65536 would wrap to 0, so they must
    // not pass as small images.
    const Size sizes[] = {{0, 0, true},        {-5, 100000, true}, {4096, 4096, true},     {8192, 2048, true},
                          {8192, 2049, false}, {8193, 1, false},   {2147483647, 2, false}, {65536, 65536, false}};
    for (const Size& s : sizes)
        EXPECT_EQ(GSOImage::SizeAllowed(s.w, s.h), s.allowed) << s.w << " x " << s.h;

    GSOImage image(nullptr);
    // An empty size is accepted but makes no bitmap, and the width stays 0.
    image.Clear(0, 10);
    EXPECT_FALSE(image.HasBitmap());
    EXPECT_EQ(image.width, 0);
    image.fillColour = 0xFF0000FFu;
    image.Clear(2, 2);
    ASSERT_TRUE(image.HasBitmap());
    image.SetPixel(1, 1, 0xFF00FF00u);
    image.SetPixel(5, 5, 0xFFFFFFFFu); // outside: clipped
    const uint32_t changes = image.changeCount;
    image.Resize(3, 4, false);
    // A resize counts as one change, however many pixels it copies.
    EXPECT_EQ(image.changeCount, changes + 1);
    EXPECT_EQ(image.Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(image.Pixel(1, 1), 0xFF00FF00u);
    // Pixels gained by growing from 2 x 2 to 3 x 4 are 0, not the fill colour that Clear used.
    EXPECT_EQ(image.Pixel(2, 3), 0u);
    // Both ends lie far outside the image, so the line must be clipped and still cover row 0 from
    // the first column to the last.
    image.Line(-100000, 0, 100000, 0, 0xFFFFFFFFu);
    EXPECT_EQ(image.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image.Pixel(2, 0), 0xFFFFFFFFu);
}

} // namespace
