#pragma once
// The sample route, session and a ground texture installed into a real asset database, once
// per test program (every suite of the program asks for the same folders).

#include "SpecAssetDatabase.h"
#include "kinds/SpecKinds.h"
#include "kuid/KUID.h"

namespace editortest
{

// "<kuid:-1:N>": KUIDs without a version.
inline constexpr KUID kSampleRoute{-1, 990011, 127};
inline constexpr KUID kSampleSession{-1, 990012, 127};
inline constexpr KUID kSampleGrass{-1, 990008, 127};

inline bool SampleInstalled()
{
    static const bool ready = vosktest::SpecAssetDatabase::Ensure(VOSK_SOURCE_DIR "/data/sample",
                                                                  {"sample-route", "sample-session", "ground-grass"},
                                                                  [](SpecsManager& m) { RegisterSpecFactories(m); })
                                  .Ready();
    return ready;
}

} // namespace editortest
