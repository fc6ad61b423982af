#pragma once

#include "context/GSOLibraryContextualMenuHelper.h"
#include "objects/ScriptableObject.h"

#include <memory>

class CXStream;

// What the game's script context keeps of a script library: one long-lived
// object per library asset and context, made by the Library class (which
// installs the maker), finished once, its saved properties handed on when
// the context stops deferring them. The context owns the objects of its
// list and deletes them when it unloads them or goes. Used on the world's
// script thread.
class HolvarScriptLibrary : public ScriptableObject
{
public:
    // A new library object of the context for the spec, or null; installed
    // by the Library class.
    using Maker = HolvarScriptLibrary* (*)(HolvarScriptContext* context, const SpecReference& spec);

    using ScriptableObject::ScriptableObject;

    // Runs the remaining initialisation (the script's Init) once; later
    // calls do nothing.
    virtual void CallScriptInit() = 0;
    // Hands stored properties to the script when they wait for it.
    virtual void ApplyProperties() = 0;
    // The saved world's record of the library, and its reading.
    virtual void Save(CXStream& stream) = 0;
    virtual void Load(CXStream& stream) = 0;
    // The spec asks to be kept in the global context.
    virtual bool LoadsInGlobalContext() = 0;
    // Forgets the menu-bar button (and its open menu) of the user interface
    // that goes.
    virtual void ForgetSystemMenuButton();
    // The bus part that hears the menu-bar button's clicks; none here.
    virtual NuMessageRecipient* GetMenuRecipient() { return nullptr; }

    // The library's button on the in-game menu bar (the bar's element) and
    // the link to its open system menu; the script context sets both.
    NuMessageRecipient* menuButton = nullptr;
    std::unique_ptr<GSOLibraryContextualMenuHelper> menuHelper;

    static Maker SetMaker(Maker maker);
    static Maker GetMaker();
};
