// The configuration variable table and the defaults of the demo variables.
#include "script/variables.h"

#include <cstdio>
#include <cstring>

#include "gfx/gldriver.h"
#include "base/demo.h"
#include "resources/texture.h"

// Binds script variable names to the live fields they write: each scriptCommand row pairs a name
// with a VarType and an untyped pointer into demoSystem.config, glDriver.settings or tex_detail.
// variable_row finds a row by name. variable_get and variable_set read and write through that
// pointer, cast by the row's type, and variable_text formats a value as script text.
// dkernel_defaultVariables resets the demo fields and forgets where each was set.
const std::array<ScriptCommand, kScriptCommands> scriptCommand = {{
    {"demo_name", VarType::String, &demoSystem.config.demoName},
    {"config_dialog", VarType::Int, &demoSystem.config.configDialog},
    {"fps", VarType::Int, &demoSystem.config.showFps},
    {"timing", VarType::Int, &demoSystem.config.showTiming},
    {"debug", VarType::Int, &demoSystem.config.debug},
    {"record", VarType::Int, &demoSystem.config.record},
    {"record_fps", VarType::Float, &demoSystem.config.recordFps},
    {"compress_tga", VarType::Int, &demoSystem.config.compressTga},
    {"loop", VarType::Int, &demoSystem.config.loop},
    {"sound", VarType::Int, &demoSystem.config.sound},
    {"bpm", VarType::Float, &demoSystem.config.bpm},
    {"bench", VarType::Int, &demoSystem.config.bench},
    {"demo_start", VarType::Float, &demoSystem.config.demoStart},
    {"demo_end", VarType::Float, &demoSystem.config.demoEnd},
    {"gl_fullscreen", VarType::Int, &glDriver.settings.fullscreen},
    {"gl_panoramic", VarType::Int, &glDriver.settings.panoramic},
    {"gl_info", VarType::Int, &glDriver.settings.info},
    {"gl_width", VarType::Int, &glDriver.settings.width},
    {"gl_height", VarType::Int, &glDriver.settings.height},
    {"gl_bpp", VarType::Int, &glDriver.settings.bpp},
    {"gl_zbuffer", VarType::Int, &glDriver.settings.zbuffer},
    {"gl_stencil", VarType::Int, &glDriver.settings.stencil},
    {"gl_accum", VarType::Int, &glDriver.settings.accum},
    {"gl_multisampling", VarType::Int, &glDriver.settings.multisampling},
    {"gl_rttWidth", VarType::Int, &glDriver.settings.rttWidth},
    {"gl_rttHeight", VarType::Int, &glDriver.settings.rttHeight},
    {"gl_lowquality", VarType::Int, &glDriver.settings.lowquality},
    {"gl_gamma", VarType::Float, &glDriver.settings.gamma},
    {"texture_detail", VarType::Int, &tex_detail},
    {"beats_per_bar", VarType::Int, &demoSystem.config.beatsPerBar},
}};

// Indexed like scriptCommand, so a row number from variable_row picks both the variable and its
// place.
std::array<VariablePlace, kScriptCommands> variablePlace;

int variable_row(const char* name)
{
    // Linear search with exact, case-sensitive strcmp, so the first matching row wins: "bpm" gives
    // 10, and a name in no row gives -1.
    for (int i = 0; i < kScriptCommands; i++)
        if (std::strcmp(scriptCommand[i].name, name) == 0) return i;
    return -1;
}

void dkernel_defaultVariables()
{
    variablePlace = {};
    // Only demoSystem.config fields are reset here; the gl_ settings and texture_detail keep what
    // they held.
    demoSystem.config.demoName = "Travek Visuals Engine";
    demoSystem.config.configDialog = demoSystem.config.showFps = demoSystem.config.showTiming = demoSystem.config.debug = 0;
    demoSystem.config.record = demoSystem.config.loop = demoSystem.config.bench = 0;
    demoSystem.config.sound = 1;
    demoSystem.config.recordFps = 25.0f;
    demoSystem.config.bpm = 120.0f;
    demoSystem.config.beatsPerBar = 4;
    demoSystem.config.demoStart = 0.0f;
    demoSystem.config.demoEnd = 20.0f;
}

VariableValue variable_get(const ScriptCommand& row)
{
    // Only the member of the row's type is filled and the other two stay 0, 0 and empty, so
    // operator== tells two reads of one row apart by that member alone: an Int row holding 5 gives
    // {5, 0, ""}.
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
    // Only the member named by the row's type is used, so a value filled for another type writes
    // that member's default.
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
    // %g drops trailing zeros: 120.0f gives "120" and 0.1f gives "0.1".
    case VarType::Float: std::snprintf(text, sizeof text, "%g", value.f); return text;
    case VarType::String: return value.s;
    }
    // Reached only when the type is none of the three enumerators.
    return "";
}
