// The configuration variable table and the defaults of the demo variables.
#include "script/variables.h"

#include <cstdio>
#include <cstring>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "resources/texture.h"

const std::array<ScriptCommand, kScriptCommands> scriptCommand = {{
    {"demo_name", VarType::String, &demoSystem.demoName},
    {"config_dialog", VarType::Int, &demoSystem.configDialog},
    {"fps", VarType::Int, &demoSystem.showFps},
    {"timing", VarType::Int, &demoSystem.showTiming},
    {"debug", VarType::Int, &demoSystem.debug},
    {"record", VarType::Int, &demoSystem.record},
    {"record_fps", VarType::Float, &demoSystem.recordFps},
    {"compress_tga", VarType::Int, &demoSystem.compressTga},
    {"loop", VarType::Int, &demoSystem.loop},
    {"sound", VarType::Int, &demoSystem.sound},
    {"bpm", VarType::Float, &demoSystem.bpm},
    {"bench", VarType::Int, &demoSystem.bench},
    {"demo_start", VarType::Float, &demoSystem.demoStart},
    {"demo_end", VarType::Float, &demoSystem.demoEnd},
    {"gl_fullscreen", VarType::Int, &glDriver.fullscreen},
    {"gl_panoramic", VarType::Int, &glDriver.panoramic},
    {"gl_info", VarType::Int, &glDriver.info},
    {"gl_width", VarType::Int, &glDriver.width},
    {"gl_height", VarType::Int, &glDriver.height},
    {"gl_bpp", VarType::Int, &glDriver.bpp},
    {"gl_zbuffer", VarType::Int, &glDriver.zbuffer},
    {"gl_stencil", VarType::Int, &glDriver.stencil},
    {"gl_accum", VarType::Int, &glDriver.accum},
    {"gl_multisampling", VarType::Int, &glDriver.multisampling},
    {"gl_rttWidth", VarType::Int, &glDriver.rttWidth},
    {"gl_rttHeight", VarType::Int, &glDriver.rttHeight},
    {"gl_lowquality", VarType::Int, &glDriver.lowquality},
    {"gl_gamma", VarType::Float, &glDriver.gamma},
    {"texture_detail", VarType::Int, &tex_detail},
    {"beats_per_bar", VarType::Int, &demoSystem.beatsPerBar},
    {"gl_fast_effects", VarType::Int, &glDriver.fastEffects},
}};

std::array<VariablePlace, kScriptCommands> variablePlace;

int variable_row(const char* name)
{
    for (int i = 0; i < kScriptCommands; i++)
        if (std::strcmp(scriptCommand[i].name, name) == 0) return i;
    return -1;
}

void dkernel_defaultVariables()
{
    variablePlace = {};
    demoSystem.demoName = "Travek Visuals Engine";
    demoSystem.configDialog = demoSystem.showFps = demoSystem.showTiming = demoSystem.debug = 0;
    demoSystem.record = demoSystem.loop = demoSystem.bench = 0;
    demoSystem.sound = 1;
    demoSystem.recordFps = 25.0f;
    demoSystem.bpm = 120.0f;
    demoSystem.beatsPerBar = 4;
    demoSystem.demoStart = 0.0f;
    demoSystem.demoEnd = 20.0f;
}

VariableValue variable_get(const ScriptCommand& row)
{
    VariableValue v;
    switch (row.type) {
    case VarType::Int: v.i = *static_cast<const int*>(row.target); break;
    case VarType::Float: v.f = *static_cast<const float*>(row.target); break;
    case VarType::String: v.s = *static_cast<const std::string*>(row.target); break;
    }
    return v;
}

void variable_set(const ScriptCommand& row, const VariableValue& value)
{
    switch (row.type) {
    case VarType::Int: *static_cast<int*>(row.target) = value.i; break;
    case VarType::Float: *static_cast<float*>(row.target) = value.f; break;
    case VarType::String: *static_cast<std::string*>(row.target) = value.s; break;
    }
}

std::string variable_text(const ScriptCommand& row, const VariableValue& value)
{
    char text[64];
    switch (row.type) {
    case VarType::Int: std::snprintf(text, sizeof text, "%d", value.i); return text;
    case VarType::Float: std::snprintf(text, sizeof text, "%g", value.f); return text;
    case VarType::String: return value.s;
    }
    return "";
}
