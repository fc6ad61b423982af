#pragma once

#include "index/AssetIndexRec.h"

#include <cstdint>
#include <cstring>

// The stored record body of "assets.hdx" (the table is in AssetIndexRec.cpp),
// read from any source of fields: the stream reader and the loader that
// parses the file's bytes in place share this one description of the body.
//
// A source answers:
//   bool Bool(); uint8_t U8(); int32_t I32(); float F32(); uint64_t U64();
//   KUID Kuid();
//   bool Long(const char*& bytes, uint64_t& n);   the stream's string form
//   bool Short(const char*& bytes, uint64_t& n);  the file's short text
//   CXString Shared(bytes, n);     vocabulary texts, kept once
//   CXString Unique(bytes, n);
//   Zel::String Path(bytes, n);    n already cut at the first NUL
//   Zel::PString Root(bytes, n);
//   void Store(CXString& field, CXString&& text);
//   bool Failed();
// Texts are only made from bytes the source read successfully.
namespace AssetRecordBody {

inline void SetBit(uint8_t& field, uint8_t bit, bool on)
{
    field = on ? uint8_t(field | bit) : uint8_t(field & ~bit);
}

inline void SetBit(AssetRecordFlags& field, uint8_t bit, bool on)
{
    field.Set(bit, on);
}

// A text field in the form of the file's version: short from 60 on, long
// before. An empty text over an empty field stores nothing.
template <class Source>
void TextInto(Source& in, uint32_t version, bool shared, CXString& field)
{
    const char* bytes;
    uint64_t n;
    const bool read = version >= 60 ? in.Short(bytes, n) : in.Long(bytes, n);
    if (!read || n == 0) {
        if (!field.IsEmpty())
            field = CXString();
        return;
    }
    in.Store(field, shared ? in.Shared(bytes, n) : in.Unique(bytes, n));
}

// Most stored paths are empty: an empty text leaves the shared empty string.
// An engine string ends at its first NUL.
template <class Source>
void PathInto(Source& in, Zel::String& field)
{
    const char* bytes;
    uint64_t n;
    if (in.Long(bytes, n) && n)
        field = in.Path(bytes, strnlen(bytes, size_t(n)));
}

template <class Source>
bool Read(AssetIndexRec& r, Source& in, uint32_t version, uint32_t generation)
{
    using R = AssetIndexRec;
    if (version < 20)
        return false;
    if (!r.name.IsEmpty() || !r.description.IsEmpty() || !r.localPath.IsEmpty())
        r = AssetIndexRec();
    r.kuid = in.Kuid();
    TextInto(in, version, true, r.kindCodes);
    TextInto(in, version, false, r.name);
    TextInto(in, version, true, r.regionList);
    TextInto(in, version, true, r.eraList);
    TextInto(in, version, true, r.keywords);
    PathInto(in, r.editFolder);
    PathInto(in, r.originalPath);
    const char* root;
    uint64_t rootLength;
    if (in.Long(root, rootLength) && rootLength)
        r.originalRoot = in.Root(root, strnlen(root, size_t(rootLength)));
    PathInto(in, r.localPath);
    r.relatedKUID = in.Kuid();
    const bool oldRating = version <= 43 && in.Bool();

    // The bits are gathered here and stored once each: a store of a
    // record's flags is an atomic change.
    uint8_t s0 = 0;
    for (uint8_t bit :
         {R::kLocallyEnabled, R::kClone, R::kFromReskin, R::kInArchive, R::kInArchiveKnown, R::kListedNow})
        SetBit(s0, bit, in.Bool());
    const bool hasOriginal = !r.originalPath.IsEmpty();
    const bool pristine = in.Bool();
    SetBit(s0, R::kPristine, pristine && hasOriginal);
    uint8_t s1 = 0;
    const bool builtIn = in.Bool();
    SetBit(s1, R::kBuiltIn, builtIn && hasOriginal);
    SetBit(s1, R::kInBaseContentSet, version >= 56 && in.Bool());
    SetBit(s1, R::kMissingDependencies, in.Bool());
    SetBit(s1, R::kMissingDependenciesKnown, in.Bool());
    const bool faulty = in.Bool();
    SetBit(s1, R::kFaulty, faulty);
    SetBit(s1, R::kWarnings, version >= 28 ? in.Bool() : faulty);
    SetBit(s1, R::kFaultyDependencies, in.Bool());
    uint8_t cache = 0;
    SetBit(cache, R::kFaultyDependenciesKnown, in.Bool());
    SetBit(cache, R::kValidated, version >= 43 ? in.Bool() : true);
    SetBit(cache, R::kBuiltInClosure, version >= 45 ? in.Bool() : true);
    SetBit(cache, R::kBuiltInClosureKnown, version >= 45 && in.Bool());
    SetBit(cache, R::kObsolete, version >= 23 && in.Bool());
    r.obsoleteGeneration = (version >= 23 && in.Bool()) ? generation : 0;
    uint8_t s2 = 0;
    SetBit(s2, R::kCommitPrivilege, in.Bool());
    SetBit(s2, R::kEditPrivilege, in.Bool());
    SetBit(s2, R::kListingPrivilege, in.Bool());
    SetBit(s2, R::kNewlyInstalled, version >= 54 && in.Bool());
    SetBit(s2, R::kHasDependencies, version >= 29 && in.Bool());
    SetBit(s2, R::kFamilyHasDependencies, version >= 29 && in.Bool());
    r.status3 = (version >= 33 && in.Bool()) ? R::kHasScriptSource : 0;
    r.totalSize = in.I32();
    r.build = in.F32();
    r.localRating = in.U8();
    if (oldRating)
        r.localRating = 5;
    r.installTime = in.U64();
    if (r.installTime == 0 && !(s1 & R::kBuiltIn))
        s0 &= uint8_t(~R::kPristine);
    r.modifyTime = in.U64();
    if (version >= 48) {
        r.previousInstallTime = in.U64();
    } else if (r.installTime != 0 && (s0 & R::kListedNow) && !r.HasStorage()) {
        r.previousInstallTime = r.installTime;
        r.installTime = 0;
    }
    PathInto(in, r.description);
    TextInto(in, version, false, r.localisedName);
    r.changeSignature = version >= 21 ? uint32_t(in.I32()) : 0;
    SetBit(s0, R::kListedOnce, version >= 52 ? in.Bool() : bool(s0 & R::kListedNow));
    if (s1 & R::kInBaseContentSet) {
        s2 &= uint8_t(~R::kCommitPrivilege);
        r.localPath = Zel::String();
        r.changeSignature = 0;
    }
    if (!r.HasStorage())
        s2 |= uint8_t(R::kCommitPrivilege | R::kEditPrivilege);
    r.status0 = s0;
    r.status1 = s1;
    r.cacheFlags = cache;
    r.status2 = s2;
    return !in.Failed();
}

} // namespace AssetRecordBody
