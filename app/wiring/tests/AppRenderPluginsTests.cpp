// Render plug-in libraries as the program's script start-up makes them.

#include "AppRenderPlugins.h"

#include "TestSupport.h"
#include "kinds/SpecKinds.h"
#include "library/GSOLibrary.h"
#include "library/GSOLibraryRenderPlugin.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TagContainer Config(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

TEST(AppRenderPlugins, APluginAssetsLibraryIsAPluginLibraryAndOthersStayPlain)
{
    vosktest::TempFolder folder("vosk-plugins");
    auto files = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("asset")));
    // The script classes' start-up installs the plain maker first.
    const HolvarScriptLibrary::Maker before = HolvarScriptLibrary::GetMaker();
    GSOLibrary::InstallMaker();
    InstallRenderPluginLibraries();
    InstallRenderPluginLibraries();

    GSOLibraryRenderPluginSpec plugin(KUID(400, 910, 0), files.Get(),
                                      Config("kind \"oru-render-plugin\"\noru-library-name \"noplugin\"\n"));
    GSOLibrarySpec plain(KUID(400, 911, 0), files.Get(), Config("kind \"library\"\n"));
    std::unique_ptr<HolvarScriptLibrary> made(HolvarScriptLibrary::GetMaker()(nullptr, SpecReference(&plugin)));
    std::unique_ptr<HolvarScriptLibrary> other(HolvarScriptLibrary::GetMaker()(nullptr, SpecReference(&plain)));
    HolvarScriptLibrary::SetMaker(before);

    auto* library = dynamic_cast<GSOLibraryRenderPlugin*>(made.get());
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(library->HasPluginThread()) << "no plug-in of that name is installed";
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(dynamic_cast<GSOLibraryRenderPlugin*>(other.get()), nullptr);
    EXPECT_NE(dynamic_cast<GSOLibrary*>(other.get()), nullptr);
}

} // namespace
