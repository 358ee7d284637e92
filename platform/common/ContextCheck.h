// Whether a GL context that was made current can draw the scene, from what its
// renderer says of itself: an indirect GLX context on a server that lets it
// be made, or a driver without a device, reports no version and draws nothing.
// Pure, so it is tested as a table.
#pragma once

#include <string>

namespace platform {

// The GL version the scene needs: the line is a vertex array and the
// overlay's glyphs are texture objects, both OpenGL 1.1; below 2.0
// OpenSceneGraph draws its text without shaders (Mesa made to report 1.1
// draws both).
constexpr int neededGlMajor = 1;
constexpr int neededGlMinor = 1;

// Why a context whose GL_VERSION and GL_RENDERER read `version` and
// `renderer` (null: none) cannot draw the scene, or empty when it can:
// "its renderer reports no GL version", "its renderer 'R' offers OpenGL 1.0
// and the scene needs 1.1".
std::string contextCannotDraw(const char* version, const char* renderer);

} // namespace platform
