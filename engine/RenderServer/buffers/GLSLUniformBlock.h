#pragma once

// The block of the uniform model, kept under its earlier name for the buffer
// managers that include it from here.
#include "uniforms/GLSLUniformBlock.h"
