#pragma once

#include <string>

class IDialog;
class IElement;
class TTFont;

// Element kinds of layout files that live above the element framework (static
// texts, scroll bars, lists ...) are made through makers their own layer
// registers by keyword at start-up; the reader then hands the lines it has no
// rule for to the made element (IElement::ApplyLayoutLine).
struct LayoutElementRequest
{
    IDialog* dialog = nullptr;
    IElement* parent = nullptr;   // where the reader attaches the element
    IElement* previous = nullptr; // the current element before this line (vscroll binds to it)
    std::string arguments;        // the line after the keyword
    std::string word;             // its first word
    TTFont* font = nullptr;
    float fontSize = 1.0f;
    const float* textColour = nullptr;
};

// A new element (the reader attaches it), or null when the line does not make one.
using LayoutElementMaker = IElement* (*)(const LayoutElementRequest& request);

void RegisterLayoutElement(const char* keyword, LayoutElementMaker maker);
LayoutElementMaker FindLayoutElement(const std::string& keyword);
