// GLSL fragment programs.
#define GL_GLEXT_PROTOTYPES 1
#include "gfx/shader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "base/report.h"
#include "gfx/gldriver.h"

namespace {

// The buffer is zeroed, so an empty log gives an empty string; longer logs are cut at 1023
// characters.
std::string shader_log(GLuint shader)
{
    char text[1024] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    return text;
}

// On a compile or link failure this warns, deletes what it made and returns 0, and shader_use
// records that as failed.
GLuint build(const char* source)
{
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        dkernel_warn("Effect shader did not compile, the effect takes its fixed passes: %s", shader_log(shader).c_str());
        glDeleteShader(shader);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // The shader is only flagged for deletion here; it is freed together with the program.
    glDeleteShader(shader);   // stays alive while attached
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        dkernel_warn("Effect shader did not link, the effect takes its fixed passes");
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// An unknown name gives -1, and glUniform calls with location -1 are ignored without error.
GLint where(unsigned program, const char* name) { return glGetUniformLocation(program, name); }

}   // namespace

bool shader_available() { return glDriver.caps.ext.shaders != 0; }

// Builds at most once per context. A program from an older context serial is dropped and its
// failed flag cleared, so it gets one new try. When it returns 0, glUseProgram is not called, and
// whatever program was in use stays in use.
unsigned shader_use(ShaderProgram& p)
{
    if (p.serial != gldrv_contextSerial) {
        // made in a context that is gone: its name means nothing now
        p.program = 0;
        p.failed = false;
        p.serial = gldrv_contextSerial;
    }
    if (!p.program && !p.failed) {
        p.program = build(p.source);
        p.failed = p.program == 0;
    }
    if (p.program) glUseProgram(p.program);
    return p.program;
}

void shader_useNone() { glUseProgram(0); }

// Each setter looks the location up by name on every call. The value goes to the program currently
// in use, so shader_use must come first.
void shader_setInt(unsigned program, const char* name, int value) { glUniform1i(where(program, name), value); }
void shader_setFloat(unsigned program, const char* name, float value) { glUniform1f(where(program, name), value); }
void shader_setVec2(unsigned program, const char* name, float x, float y) { glUniform2f(where(program, name), x, y); }
void shader_setVec3(unsigned program, const char* name, float x, float y, float z)
{
    glUniform3f(where(program, name), x, y, z);
}
void shader_setVec4(unsigned program, const char* name, const float* value)
{
    glUniform4fv(where(program, name), 1, value);
}
void shader_setVec3Array(unsigned program, const char* name, const float* values, int count)
{
    glUniform3fv(where(program, name), count, values);
}
