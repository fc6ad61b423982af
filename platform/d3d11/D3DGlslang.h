#pragma once

// A real HLSL compiler behind D3DCompile: glslang's HLSL front end compiles
// a stage to SPIR-V, which stands for the byte code; SPIRV-Cross turns that
// byte code into GLSL for a device over OpenGL. Process-wide and safe from
// any thread (compiles run one at a time).

#include "D3D11ShaderReflection.h"
#include "D3DCompiler.h"

#include <string>

// Compiles the request: targets "vs_*", "gs_*" and "ps_*"; the byte code is
// the SPIR-V module's bytes. A failure gives E_FAIL with the compiler's log.
D3DCompileResult D3DCompileWithGlslang(const D3DCompileRequest& request);
// Installs D3DCompileWithGlslang as D3DCompile's compiler and
// D3DReflectWithGlslang as D3DReflect's reflector.
void D3DInstallGlslangCompiler();
// What a byte code made by D3DCompileWithGlslang declares: its constant
// buffers by cbuffer name (declared size, members with offsets, sizes and
// types; a column-major HLSL matrix reads as D3D_SVC_MATRIX_COLUMNS) and its
// bound resources (constant buffers, textures and samplers on their
// registers). False with the reader's message on a byte code it cannot read.
bool D3DReflectSpirv(const void* byteCode, size_t length, D3DReflectionData& data, std::string& messages);
// D3DReflect over D3DReflectSpirv: the shader reflection interface only
// (E_NOINTERFACE for another), E_FAIL for a byte code it cannot read.
HRESULT D3DReflectWithGlslang(const void* byteCode, SIZE_T length, REFIID iid, void** reflector);
// GLSL 3.30 of a byte code made by D3DCompileWithGlslang; false with the
// translator's message on a byte code it cannot read. Each texture and the
// sampler it is sampled with become one sampler named by their registers,
// "vosk_t<texture register>_s<sampler register>".
bool D3DTranslateToGlsl(const void* byteCode, size_t length, std::string& glsl, std::string& messages);
// GLSL 4.30 of a byte code for a device over OpenGL: constant buffers bound
// at stage x 16 + register (vertex 0, geometry 1, pixel 2) and named by them
// ("vosk_vs_b2", "vosk_gs_b2", "vosk_ps_b2"), each texture and
// its sampler one sampler on the texture's unit, vertex inputs named
// "vosk_in_<SEMANTIC><index>" (in capitals, "POSITION0"), and a last stage
// before the rasteriser (a vertex stage with no geometry stage after it, or
// a geometry stage) whose rows and depth follow OpenGL's (y flipped, so row 0
// stays at the top; clip depth 0..1 mapped to -1..1). feedsGeometry asks for
// a vertex stage that hands its position to a geometry stage unchanged.
bool D3DTranslateForGLDevice(const void* byteCode, size_t length, std::string& glsl, std::string& messages,
                             bool feedsGeometry = false);
