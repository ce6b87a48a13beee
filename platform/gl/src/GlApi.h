#pragma once

// Core-profile entry points come straight from libGL (GL_GLEXT_PROTOTYPES); no loader.
#include <GL/gl.h>
#include <GL/glext.h>
