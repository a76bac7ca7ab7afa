// Helpers of the render tests (see rec_fixture.h).
#include "rec_fixture.h"

#include "fileio.h"
#include "render_loader.h"
#include "render_system.h"
#include "orq_log.h"
#include "system_context.h"
#include "test_files.h"

#include <stdio.h>
#include <string.h>

// Filled by rec_RecordReport in order of arrival and emptied by rec_ResetRenderState.
std::vector<RecReport> g_recReports;

std::string rec_ProgramFolder()
{
    char folder[ORQ_MAX_PATH];
    sys_GetFolder(15, folder, sizeof folder);
    return folder;
}

std::string rec_InFolder(const char *name)
{
    std::string folder = rec_ProgramFolder();
    // Follows the style of the folder text itself: a backslash anywhere in it selects a backslash,
    // otherwise a slash is used.
    const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
    return folder + separator + name;
}

bool rec_Stage(const char *built, const char *as) { return tst_CopyFile(rec_InFolder(built), rec_InFolder(as)); }

bool rec_WriteFile(const std::string &path, const char *text)
{
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    fputs(text, out);
    // Buffered text may reach the disk only at the close, so the close decides whether the write
    // succeeded.
    return fclose(out) == 0;
}

void rec_Unstage(const char *as) { remove(rec_InFolder(as).c_str()); }

bool rec_Bind(OrqModule module, RecExports *out)
{
    out->log = (const char *(ORQ_CALL *)(void))sys_GetProcAddress(module, "rec_Log");
    out->clearLog = (void(ORQ_CALL *)(void))sys_GetProcAddress(module, "rec_ClearLog");
    out->setHandle = (void(ORQ_CALL *)(u32))sys_GetProcAddress(module, "rec_SetHandle");
    out->setReadBack = (void(ORQ_CALL *)(const float *, u32, i32))sys_GetProcAddress(module, "rec_SetReadBack");
    out->setOpenResult = (void(ORQ_CALL *)(i32))sys_GetProcAddress(module, "rec_SetOpenResult");
    out->setTextureResult = (void(ORQ_CALL *)(i32))sys_GetProcAddress(module, "rec_SetTextureResult");
    // One missing export fails the whole binding, although the others have been stored in the
    // record by then.
    return out->log && out->clearLog && out->setHandle && out->setReadBack && out->setOpenResult &&
           out->setTextureResult;
}

std::vector<std::string> rec_Lines(const RecExports &rec)
{
    std::vector<std::string> lines;
    const char *p = rec.log();
    while (*p) {
        const char *end = strchr(p, '\n');
        // A last line without a newline still counts and ends at the terminator.
        if (!end)
            end = p + strlen(p);
        lines.emplace_back(p, end);
        p = *end ? end + 1 : end;
    }
    return lines;
}

void ORQ_CALL rec_RecordReport(i32 level, const char *text, i32 code, i32)
{
    // A null text is replaced, because a std::string cannot be built from a null pointer.
    g_recReports.push_back({level, text ? text : "(null)", code});
}

void rec_ResetRenderState()
{
    // Both calls work from the state, so they come before the memset that wipes its pointers.
    renderSystem_Free();
    renderSystem_UnloadDriver();
    memset(&g_renderState, 0, sizeof g_renderState);
    g_recReports.clear();
}

void RecRendererTest::SetUp()
{
    rec_ResetRenderState();
    ASSERT_EQ(renderSystem_Init(), 0);
    ASSERT_NE(renderSystem_LoadDriverFile("rec_ok.dll", nullptr), nullptr);
    // Needs the driver loaded just above, whose record names the module.
    ASSERT_TRUE(rec_Bind(g_renderState.driver->module, &rec));
    // Loading has already logged calls such as orq_GetDriver, which tests should not see.
    rec.clearLog();
}
