/*
 * Covers the life of a script library: it is written to a temporary folder, registered under a
 * name and an identity, loaded and linked on first request, and later forgotten or dropped. Since
 * GSMachine is one shared object, tests use distinct library names or forget the folders they
 * registered. Success is judged by calling into the loaded classes and by the notes their code
 * leaves; failures by null results and the text in the script log. The later tests feed in damaged
 * files and import cycles.
 */
#include "GSRuntimeFixture.h"

#include "interp/GSThread.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"

#include <bit>
#include <filesystem>
#include <fstream>

using namespace gstest;

namespace {

// A static class Probe with its native Note(int) at row 0.
uint32_t AddProbe(Lib& lib)
{
    Class probe;
    probe.name = "Probe";
    probe.flags = GSLibraryFormat::kClassStatic;
    // The method has no code because it is native, and its 2 parameter slots are the receiver and
    // the int. It must stay the first method: EmitNote calls row 0.
    Func& f = lib.Method(probe, "$void@Probe::Note(int)", {}, 2);
    f.flags |= GSLibraryFormat::kFunctionNative;
    lib.classes.push_back(probe);
    return lib.ClassRef(0, "Probe");
}

void EmitNote(Asm& a, uint32_t probeRef, int32_t value)
{
    // GetStatic supplies the receiver that the native call expects below its argument; -1 leads
    // back over that one argument to it.
    a.Op16(OP_GetStatic, uint16_t(probeRef)).PushInt(value).Call(OP_CallNative, -1, 0);
}

} // namespace

class Library : public RuntimeTest
{};

TEST_F(Library, RegisteredFoldersLoadByNameAndBindTheirNatives)
{
    // The natives have to be registered before the library is loaded, since linking looks them up
    // and fails for one that is not there.
    RegisterProbe();
    Lib lib("Probing.gsl");
    const uint32_t probe = AddProbe(lib);
    Class c;
    c.name = "T";
    Asm a;
    EmitNote(a, probe, 42);
    a.Op(OP_Return);
    lib.Method(c, "$void@T::Go()", a.Finish());
    // Int parameter: 32 bits from the caller, one more added.
    Asm inc;
    inc.Op16(OP_LoadLocal, 1).Op(OP_Inc).Op(OP_ReturnValue);
    lib.Method(c, "$int@T::F(int)", inc.Finish(), 2, 0, 2);
    lib.classes.push_back(c);
    std::filesystem::create_directory(temp / "scripts");
    lib.WriteTo(temp / "scripts/Probing.gsl");
    // A file that is no library lies in the folder too, and registering the folder must still
    // succeed.
    std::ofstream(temp / "scripts/notes.txt") << "not a library";
    ASSERT_TRUE(GSMachine::Get().RegisterFolder(Zel::PString(), CXString((temp / "scripts").c_str())));
    EXPECT_FALSE(GSMachine::Get().RegisterFolder(Zel::PString(), CXString((temp / "missing").c_str())));
    // The lookup ignores case, and the library carries its name in lower case. Asking again
    // returns the same object instead of loading a second one.
    GSLibrary* library = GSMachine::Get().GetLibraryByName("PROBING.GSL");
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library->name, "probing.gsl");
    EXPECT_EQ(GSMachine::Get().GetLibraryByName("probing.gsl"), library);
    GSClass* probeClass = library->FindClass("Probe");
    ASSERT_NE(probeClass, nullptr);
    EXPECT_NE(probeClass->functions[0].native, nullptr);

    GSContext context;
    GSObject* object = new GSObject();
    ASSERT_TRUE(object->SetScriptClass(library->FindClass("T"), &context));
    Notes().clear();
    ASSERT_TRUE(GSCallScriptFunction(library->FindClass("T"), object->Header(), &context, "$void@T::Go()"));
    EXPECT_EQ(Notes(), std::vector<int32_t>{42});
    int32_t result = 0;
    ASSERT_TRUE(
        GSCallScriptFunction(library->FindClass("T"), object->Header(), &context, "$int@T::F(int)", &result, 41));
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(GSCallScriptFunction(library->FindClass("T"), object->Header(), &context, "$int@T::Nope()", &result));
    delete object;
}

TEST_F(Library, NewRunsTheInitialisersInParentOrder)
{
    RegisterProbe();
    Lib lib("family.gsl");
    const uint32_t probe = AddProbe(lib);
    Class a, b, c, maker;
    a.name = "A";
    b.name = "B";
    c.name = "C";
    maker.name = "Maker";
    Asm ia, ib, ic;
    EmitNote(ia, probe, 1);
    ia.Op(OP_Return);
    EmitNote(ib, probe, 2);
    ib.Op(OP_Return);
    EmitNote(ic, probe, 3);
    ic.Op(OP_Return);
    a.init.code = ia.Finish();
    b.init.code = ib.Finish();
    c.init.code = ic.Finish();
    const uint32_t refA = lib.ClassRef(0, "A");
    const uint32_t refB = lib.ClassRef(0, "B");
    // C derives from A (area 2) and B (area 4).
    c.parents = {{refA, 2, 1}, {refB, 4, 1}};
    // Each of the three areas takes two slots: C's own at 0, A's at 2 and B's at 4.
    c.slots = 6;
    // The values -2 and -4 lead from the areas at 2 and 4 back to slot 0, the start of the object.
    c.inits = {{0, 2, -2}, {1, 3, 0}, {0, 4, -4}, {1, 5, 0}, {1, 1, 0}};
    const uint32_t refC = lib.ClassRef(0, "C");
    Asm make;
    make.Op16(OP_New, uint16_t(refC)).Op(OP_ReturnValue);
    lib.Method(maker, "$C@Maker::Make()", make.Finish(), 1, 0, 5);
    lib.classes.push_back(a);
    lib.classes.push_back(b);
    lib.classes.push_back(c);
    lib.classes.push_back(maker);
    GSLibrary* library = Load(lib);
    ASSERT_NE(library, nullptr);
    GSContext context;
    GSObject* object = new GSObject();
    ASSERT_TRUE(object->SetScriptClass(library->FindClass("Maker"), &context));
    Notes().clear();
    uint64_t made = 0;
    ASSERT_TRUE(
        GSCallScriptFunction(library->FindClass("Maker"), object->Header(), &context, "$C@Maker::Make()", &made));
    // The notes arrive while New runs. B, the last parent, is initialised first, then A, and C
    // itself only when both parents are done.
    EXPECT_EQ(Notes(), (std::vector<int32_t>{2, 1, 3}));
    ASSERT_NE(made, 0u);
    GSScriptInstance* header = GSHeaderOf(made);
    EXPECT_EQ(header->scriptClass, library->FindClass("C"));
    // A parent area and the main area find the same header.
    const uint64_t asB = GSCastReference(header, library->FindClass("B"));
    EXPECT_EQ(GSHeaderOf(asB), header);
    // C does not derive from Maker, so the cast yields 0 and not a reference.
    EXPECT_EQ(GSCastReference(header, library->FindClass("Maker")), 0u);
    EXPECT_TRUE(library->FindClass("C")->IsA("B"));
    // The reference returned by Make belongs to this test and is given back while the context is
    // still alive.
    GSReleaseReference(made);
    delete object;
}

TEST_F(Library, LinkErrorsNameWhatIsMissing)
{
    // A library importing another that was never registered.
    Lib user("user.gsl");
    Lib absent("absent.gsl");
    user.imports.push_back(ImportOf(absent));
    // Index 0 means the library itself, as in AddProbe, and 1 its first import. That import is
    // never written or registered, so loading ends with error -2; a class missing from a library
    // that does load gives -3 below.
    const uint32_t ref = user.ClassRef(1, "Gone");
    Class c;
    c.name = "U";
    Asm a;
    a.Op16(OP_New, uint16_t(ref)).Op(OP_PopRef).Op(OP_Return);
    user.Method(c, "$void@U::F()", a.Finish());
    user.classes.push_back(c);
    EXPECT_EQ(Load(user), nullptr);
    std::vector<std::string> lines = ScriptLog::Take();
    EXPECT_TRUE(
        ScriptLog::Contains(lines, "GSMachine: Error -2 loading library " + (temp / "user.gsl") + " (user.gsl)"));

    // A class import naming a class the imported library lacks, and a function import it lacks.
    Lib base("base.gsl");
    Class k;
    k.name = "K";
    base.classes.push_back(k);
    ASSERT_NE(Load(base), nullptr);
    Lib missing("missingclass.gsl");
    missing.imports.push_back(ImportOf(base));
    // No class or code uses this reference; an unresolved row in the table is enough to fail the
    // link.
    missing.ClassRef(1, "NoSuchClass");
    EXPECT_EQ(Load(missing), nullptr);
    lines = ScriptLog::Take();
    EXPECT_TRUE(ScriptLog::Contains(lines, "GS Link error: Unable to find class 'NoSuchClass'"));
    EXPECT_TRUE(ScriptLog::Contains(lines, "GSMachine: Error -3 loading library"));
    Lib nofn("missingfunction.gsl");
    nofn.imports.push_back(ImportOf(base));
    // The class K resolves this time, so the failure comes from the function alone.
    nofn.FuncImport(nofn.ClassRef(1, "K"), "$void@K::Absent()", 0);
    EXPECT_EQ(Load(nofn), nullptr);
    EXPECT_TRUE(ScriptLog::Contains(ScriptLog::Take(), "GS Link error: Unable to link function '$void@K::Absent()'"));

    // A native nobody registered fails the link, except in a class named Servlet.
    for (const char* name : {"Lonely", "Servlet"}) {
        Lib n(std::string(name) + ".gsl");
        Class s;
        s.name = name;
        Func& f = n.Method(s, std::string("$void@") + name + "::Nobody()", {});
        f.flags |= GSLibraryFormat::kFunctionNative;
        n.classes.push_back(s);
        GSLibrary* loaded = Load(n);
        // The loop expects both outcomes: Servlet loads in spite of its unregistered native,
        // Lonely does not.
        EXPECT_EQ(loaded != nullptr, std::string(name) == "Servlet") << name;
    }
    EXPECT_TRUE(ScriptLog::Contains(ScriptLog::Take(), "GS Link error: Unable to link 'Lonely'"));

    // A wrong magic is refused at registration; a corrupt header after it at load.
    std::vector<uint8_t> bytes = base.Write();
    // Flipping all bits of the byte is certain to change it, whatever it was.
    bytes[4] ^= 0xFF;
    std::ofstream(temp / "badmagic.gsl", std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), 40);
    GSLibraryIdentity id;
    EXPECT_FALSE(GSMachine::Get().RegisterLibraryFile(Zel::PString(), CXString(temp.Path().c_str()),
                                                      CXString("badmagic.gsl"), &id));
}

TEST_F(Library, AnIdentityRegisteredTwiceKeepsItsFirstFile)
{
    Lib one("first.gsl", "same source");
    Class c;
    c.name = "Only";
    one.classes.push_back(c);
    std::filesystem::create_directory(temp / "dup");
    one.WriteTo(temp / "dup/first.gsl");
    // A byte-for-byte copy has the same identity under another file name, so the two collide
    // although their names differ.
    std::filesystem::copy_file(temp / "dup/first.gsl", temp / "dup/second.gsl");
    ASSERT_TRUE(GSMachine::Get().RegisterFolder(Zel::PString(), CXString((temp / "dup").c_str())));
    const std::vector<std::string> lines = ScriptLog::Take();
    EXPECT_TRUE(ScriptLog::Contains(lines, "Could not add game script library"));
    const bool firstFound = GSMachine::Get().GetLibraryByName("first.gsl") != nullptr;
    const bool secondFound = GSMachine::Get().GetLibraryByName("second.gsl") != nullptr;
    // Exactly one of the names must be known. The refused file costs only itself: registering the
    // folder still succeeded.
    EXPECT_NE(firstFound, secondFound); // the directory order decides which came first
}

// A forgotten folder's libraries lose their names and identities: a later
// folder's libraries of those names, even of the very same source, are its
// own, loaded from its files; the loaded ones stay whole. A folder not
// forgotten keeps its names.
TEST_F(Library, AForgottenFoldersLibrariesGiveWayToALaterFolders)
{
    const auto folderWith = [&](const std::string& folder, const std::vector<std::pair<Lib, const char*>>& libs) {
        const std::filesystem::path path = temp / folder;
        std::filesystem::create_directory(path);
        // The pair is copied in each round, so the class is added to a local Lib and the list
        // stays as passed. That class's name later tells which file a library was loaded from.
        for (auto [lib, cls] : libs) {
            Class c;
            c.name = cls;
            lib.classes.push_back(c);
            lib.WriteTo((path / lib.name).string());
        }
        return CXString(path.c_str());
    };
    GSMachine& machine = GSMachine::Get();
    // Only yielding.gsl is loaded before the folder is forgotten; idle.gsl covers a library that
    // is merely registered.
    const CXString first = folderWith("first", {{Lib("yielding.gsl", "one"), "One"}, {Lib("idle.gsl"), "Idle"}});
    ASSERT_TRUE(machine.RegisterFolder(Zel::PString(), first));
    GSLibrary* one = machine.GetLibraryByName("yielding.gsl");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(one->FindClass("One"), nullptr);

    machine.ForgetFolder(first);
    // With the files gone as well, nothing can be loaded from the old folder by accident.
    std::filesystem::remove_all(temp / "first");
    EXPECT_EQ(machine.GetLibraryByName("yielding.gsl"), nullptr);
    EXPECT_EQ(machine.GetLibraryByName("idle.gsl"), nullptr);
    // Forgetting takes away the name but not the object: the pointer obtained earlier must stay
    // usable.
    EXPECT_NE(one->FindClass("One"), nullptr); // kept whole

    const CXString second = folderWith("second", {{Lib("yielding.gsl", "two"), "Two"}});
    ASSERT_TRUE(machine.RegisterFolder(Zel::PString(), second));
    GSLibrary* two = machine.GetLibraryByName("yielding.gsl");
    ASSERT_NE(two, nullptr);
    EXPECT_NE(two, one);
    EXPECT_NE(two->FindClass("Two"), nullptr);

    // Not forgotten, a folder keeps its names: a third of the name does not take it.
    const CXString third = folderWith("third", {{Lib("yielding.gsl", "three"), "Three"}});
    ASSERT_TRUE(machine.RegisterFolder(Zel::PString(), third));
    EXPECT_EQ(machine.GetLibraryByName("yielding.gsl"), two);

    // The first folder's very library again, after the others are forgotten: loaded anew, unrefused.
    machine.ForgetFolder(second);
    machine.ForgetFolder(third);
    ScriptLog::Take();
    // Name and source match the first library, and so does the identity. Had the identity survived
    // ForgetFolder, this registration would be refused as a duplicate, as in the test before.
    const CXString again = folderWith("again", {{Lib("yielding.gsl", "one"), "One"}});
    ASSERT_TRUE(machine.RegisterFolder(Zel::PString(), again));
    EXPECT_FALSE(ScriptLog::Contains(ScriptLog::Take(), "Could not add game script library"));
    GSLibrary* anew = machine.GetLibraryByName("yielding.gsl");
    ASSERT_NE(anew, nullptr);
    // The first object still exists, yet the lookup must not hand it out again.
    EXPECT_NE(anew, one);
    EXPECT_NE(anew, two);
    EXPECT_NE(anew->FindClass("One"), nullptr);
    machine.ForgetFolder(again);
}

// The runtime's standard classes are those of the "gs.gsl" found by name:
// once that one's folder is forgotten, those of the next folder's.
TEST_F(Library, TheStandardClassesAreThoseOfTheGsLibraryNowNamed)
{
    GSLibrary* first = LoadStandard();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GSFindMessageClass(), first->FindClass("Message"));
    EXPECT_EQ(GSFindGameObjectClass(), first->FindClass("GameObject"));

    GSMachine::Get().ForgetFolder(CXString(temp.Path().c_str()));
    Lib other = Standard::Make();
    // One flipped bit makes the identity differ while the contents stay those of the standard
    // library.
    other.id1 ^= 1; // built from another source
    std::filesystem::create_directory(temp / "other");
    other.WriteTo(temp / "other" + "/gs.gsl");
    ASSERT_TRUE(GSMachine::Get().RegisterFolder(Zel::PString(), CXString((temp / "other").c_str())));
    GSLibrary* second = GSMachine::Get().GetLibraryByName("gs.gsl");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    // Both lookups were already answered from the first library, so this also shows that no
    // earlier answer is kept after its folder is forgotten.
    EXPECT_EQ(GSFindMessageClass(), second->FindClass("Message"));
    EXPECT_EQ(GSFindGameObjectClass(), second->FindClass("GameObject"));
    GSMachine::Get().ForgetFolder(CXString((temp / "other").c_str()));
}

TEST_F(Library, DamagedFilesAreRefusedWithoutHarm)
{
    RegisterProbe();
    Lib lib("victim.gsl");
    const uint32_t probe = AddProbe(lib);
    Class c;
    c.name = "V";
    c.slots = 4;
    c.members.push_back({"s", 4, -1, 2});
    c.refMembers = {2};
    const uint16_t hello = lib.Str("hello");
    // F stores a string in a member, loops as often as its argument says, calls a native and
    // returns the member. Its image thus holds strings, members, jumps, class references and a
    // line table, which gives the damage below many kinds of data to hit.
    Asm a;
    int loop = a.Label(), out = a.Label();
    a.Op16(OP_PushString, hello).Op16(OP_StoreSelfMemberRef, 2);
    a.Bind(loop).Op16(OP_LoadLocal, 1).Jump(OP_JumpIfFalse, out);
    EmitNote(a, probe, 1);
    a.Op16(OP_LoadLocal, 1).Op(OP_Dec).Op16(OP_StoreLocal, 1).Jump(OP_Jump, loop);
    a.Bind(out);
    a.Op16(OP_LoadSelfMemberRef, 2).Op(OP_ReturnValue);
    Func& f = lib.Method(c, "$string@V::F(int)", a.Finish(), 2, 0, 4);
    f.lines = {{0, 1}, {10, 2}};
    lib.classes.push_back(c);
    const std::vector<uint8_t> good = lib.Write();
    {
        Lib copy = lib;
        // Without this, a mistake in the undamaged image would make all the refusals below look
        // like successes.
        ASSERT_NE(Load(copy), nullptr); // the undamaged file loads
    }
    int loaded = 0, refused = 0;
    auto tryImage = [&](std::vector<uint8_t> bytes, const std::string& name, uint32_t serial) {
        if (bytes.size() >= 20) {
            // The identity is overwritten at byte 12 because equal ones are refused as duplicates,
            // which would hide whether the damage itself was noticed. Images under 20 bytes end
            // before the identity does and are left as they are.
            const uint32_t id = 0x51000000u + serial; // every damaged copy its own identity
            std::memcpy(bytes.data() + 12, &id, 4);
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is registered.
        std::ofstream(temp / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        GSLibraryIdentity identity;
        // Damage may be noticed here or only when the library is loaded below; both count as
        // refused.
        if (!GSMachine::Get().RegisterLibraryFile(Zel::PString(), CXString(temp.Path().c_str()), CXString(name.c_str()),
                                                  &identity)) {
            ++refused;
            return;
        }
        GSLibrary* library = GSMachine::Get().GetLibrary(identity);
        if (!library) {
            ++refused;
            return;
        }
        ++loaded;
        // What loads also runs without harm.
        GSContext context;
        GSObject* object = new GSObject();
        // A condition and not an assertion, as the damage may have hit the class or its name. The
        // call below may fail too, and only a successful one returns a string to release.
        if (object->SetScriptClass(library->FindClass("V"), &context)) {
            uint64_t r = 0;
            if (GSCallScriptFunction(library->FindClass("V"), object->Header(), &context, "$string@V::F(int)", &r, 2))
                GSReleaseReference(r);
        }
        delete object;
    };
    uint32_t serial = 0;
    // Cut short at every word.
    for (size_t cut = 0; cut < good.size(); cut += 4)
        tryImage(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), "cut" + std::to_string(cut) + ".gsl",
                 serial++);
    // Every word past the identity replaced by values that name nothing.
    for (uint32_t value : {0xFFFFFFFFu, 0x7FFFu, 0x10000u, 3u}) {
        // Each round changes one word of a fresh copy. The bound at + 4 keeps the last write
        // inside the image.
        for (size_t at = 20; at + 4 <= good.size(); at += 4) {
            std::vector<uint8_t> bytes = good;
            std::memcpy(bytes.data() + at, &value, 4);
            const uint32_t n = serial++;
            tryImage(bytes, "word" + std::to_string(n) + ".gsl", n);
        }
    }
    EXPECT_GT(refused, 0);
    // Some damaged images must get through loading, or the code that runs them would never have
    // been tried.
    EXPECT_GT(loaded, 0);
    ScriptLog::Take();
}

TEST_F(Library, AFailedLibraryTakesEveryLibraryThatReachesItWithIt)
{
    // A imports B, B imports C, C imports A; B's class derives from C's; A names a class B lacks.
    Lib a("cyca.gsl"), b("cycb.gsl"), c("cycc.gsl");
    a.imports.push_back(ImportOf(b));
    b.imports.push_back(ImportOf(c));
    c.imports.push_back(ImportOf(a));
    // The import at index 1 is B, which has only the class KB, so this reference is what breaks
    // the cycle's linking.
    a.ClassRef(1, "Missing");
    Class ka;
    ka.name = "KA";
    a.classes.push_back(ka);
    Class kc;
    kc.name = "KC";
    c.classes.push_back(kc);
    Class kb;
    kb.name = "KB";
    // KB's parent lies in another library of the cycle, so a B left behind after C was dropped
    // would have a base class that no longer exists.
    kb.parents = {{b.ClassRef(1, "KC"), 2, 1}};
    kb.slots = 4;
    kb.inits = {{0, 2, -2}, {1, 3, 0}, {1, 1, 0}};
    b.classes.push_back(kb);
    GSLibraryIdentity ids[3];
    Lib* libs[3] = {&a, &b, &c};
    // All three are registered before the first load, so each import finds its library and the
    // missing class is the only error.
    for (int i = 0; i < 3; ++i) {
        libs[i]->WriteTo(temp / libs[i]->name);
        ASSERT_TRUE(GSMachine::Get().RegisterLibraryFile(Zel::PString(), CXString(temp.Path().c_str()),
                                                         CXString(libs[i]->name.c_str()), &ids[i]));
    }
    ScriptLog::Take();
    // Loading A brings in B and through it C, which leads back to A. When A then fails, both must
    // be given up as well.
    EXPECT_EQ(GSMachine::Get().GetLibrary(ids[0]), nullptr);
    const std::vector<std::string> lines = ScriptLog::Take();
    EXPECT_TRUE(ScriptLog::Contains(lines, "GS Link error: Unable to find class 'Missing'"));
    EXPECT_TRUE(ScriptLog::Contains(lines, "cycb.gsl dropped with"));
    EXPECT_TRUE(ScriptLog::Contains(lines, "cycc.gsl dropped with"));
    // Neither stays behind: asked again, each runs into the failing library once more.
    for (int i : {1, 2}) {
        // B reaches A through C, and C imports it directly, so neither can load while A fails.
        GSLibrary* again = GSMachine::Get().GetLibrary(ids[i]);
        EXPECT_EQ(again, nullptr) << libs[i]->name;
        // Entered only if the check above has failed: attaching an object then uses the leftover
        // class and would bring a dangling parent to light.
        if (again) {
            GSContext context;
            GSObject* object = new GSObject();
            object->SetScriptClass(again->classes.front().get(), &context);
            delete object;
        }
    }
    ScriptLog::Take();
}
