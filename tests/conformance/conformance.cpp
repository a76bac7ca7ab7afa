// The conformance suites' command line.
#include "conformance.h"

#include <gtest/gtest.h>

#include "cpu.h"

#include <stdio.h>

namespace {
const char *s_plugin = "";
}

const char *cf_PluginPath(void) { return s_plugin; }

int cf_Main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s PLUGIN.DLL [gtest options]\n", argc > 0 ? argv[0] : "conformance");
        return 2;
    }
    s_plugin = argv[1];
    // The host identifies the processor before it loads any plug-in.
    cpu_Identify(&g_sys.cpu);
    printf("plug-in under test: %s\n", s_plugin);
    return RUN_ALL_TESTS();
}
