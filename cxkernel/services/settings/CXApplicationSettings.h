#pragma once

#include "memory/CXAutoReference.h"
#include "text/CXString.h"
#include "memory/DynamicReferenceCount.h"
#include "datanode/DNIterator.h"

// The process-wide store of small preferences that survive a restart
// (window placement, column layouts), each under its owner's name: one
// data-node tree mirrored in the settings file "vosk-settings.dat", read once
// at start-up and written whole after every change. The file is replaced
// through its backup, so a crash leaves the old settings or the new ones.
// Main-thread use only.
class CXApplicationSettings : public DynamicReferenceCount
{
public:
    // Names the settings folder inside the per-user temporary folder.
    static constexpr const char* kApplicationIdentifier = "com.q8mgames.vosk";
    static constexpr const char* kFileName = "vosk-settings.dat";

    CXApplicationSettings();
    ~CXApplicationSettings() override;

    // A new reference to the process-wide object, made on first use.
    static CXAutoReference<CXApplicationSettings> Get();
    // ${XDG_CACHE_HOME:-$HOME/.cache}/<identifier>/vosk-settings.dat, the
    // folder made (mode 0700) when missing; empty without a home.
    static CXString DefaultPath();

    // Reads the file (a missing or unreadable one gives an empty tree).
    void Load(const CXString& path);
    // The value stored under the name, or the null value.
    DNValueHandle GetValue(const CXString& name);
    DNValueHandle GetValue(const char* name) { return GetValue(CXString(name)); }
    // Stores the node under the name (replacing an earlier value) and writes
    // the file. Does nothing before Load. False, with a log line, when the
    // file could not be written; the change is kept in memory and goes out
    // with the next successful write.
    bool SetValue(const CXString& name, DNValueHandle value);
    bool SetValue(const char* name, DNValueHandle value) { return SetValue(CXString(name), std::move(value)); }

    const CXString& Path() const { return m_path; }
    DNValueHandle Tree() const { return m_tree; }

private:
    bool Save();

    CXString m_path;
    DNValueHandle m_tree;
};
