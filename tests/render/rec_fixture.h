// Helpers of the render tests: the program's folder, staging built test
// plug-ins there under the names the loader looks for, the recording
// plug-in's test exports, and a render system started for one test.
#ifndef ORQ_TEST_REC_FIXTURE_H
#define ORQ_TEST_REC_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_state.h"

// The folder this test program runs from (where its plug-ins are built).
std::string rec_ProgramFolder();
// The full path of a file in that folder.
std::string rec_InFolder(const char *name);
// Copies the built file `built` to `as` in the program's folder.
bool rec_Stage(const char *built, const char *as);
// Writes a file of the given text (a file that exists but does not load).
bool rec_WriteFile(const std::string &path, const char *text);
// Removes a staged file.
void rec_Unstage(const char *as);

// The recording plug-in's test exports, looked up in a loaded module.
struct RecExports {
    const char *(ORQ_CALL *log)(void);
    void(ORQ_CALL *clearLog)(void);
    void(ORQ_CALL *setHandle)(u32 handle);
    void(ORQ_CALL *setReadBack)(const float *values, u32 count, i32 result);
    void(ORQ_CALL *setOpenResult)(i32 result);
    void(ORQ_CALL *setTextureResult)(i32 result);
};
bool rec_Bind(OrqModule module, RecExports *out);
// The log's lines.
std::vector<std::string> rec_Lines(const RecExports &rec);

// One engine report as the test's engineCallback saw it.
struct RecReport {
    int level;
    std::string text;
    int code;
};
extern std::vector<RecReport> g_recReports;
void ORQ_CALL rec_RecordReport(i32 level, const char *text, i32 code, i32 extra);

// Stops the render system, unloads any driver and clears the whole state.
void rec_ResetRenderState();

// A test on a started render system with the recording plug-in loaded and
// bound, its log cleared; the state is reset before and after.
class RecRendererTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { rec_ResetRenderState(); }

    RecExports rec;
};

#endif
