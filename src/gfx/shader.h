// GLSL programs of one fragment shader (the vertices go through the fixed pipeline), made on
// first use in the current context and remade after the context changed.
#pragma once

struct ShaderProgram {
    const char* source = nullptr;   // the fragment shader's text
    unsigned program = 0;
    unsigned serial = 0;            // gldrv_contextSerial when made
    bool failed = false;            // did not compile or link in that context: not tried again
};

bool shader_available();                      // the driver offers GLSL fragment shaders
unsigned shader_use(ShaderProgram& program);  // glUseProgram it and return its name; 0 when it cannot be had
void shader_useNone();                        // back to the fixed pipeline

// Uniforms of the program in use, by name.
void shader_setInt(unsigned program, const char* name, int value);
void shader_setFloat(unsigned program, const char* name, float value);
void shader_setVec2(unsigned program, const char* name, float x, float y);
void shader_setVec3(unsigned program, const char* name, float x, float y, float z);
void shader_setVec4(unsigned program, const char* name, const float* value);
void shader_setVec3Array(unsigned program, const char* name, const float* values, int count);
