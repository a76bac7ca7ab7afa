// What the conformance suites share: the plug-in file under test, taken
// from the command line.
#ifndef ORQ_CONFORMANCE_H
#define ORQ_CONFORMANCE_H

// The plug-in file named on the command line.
const char *cf_PluginPath(void);
// Runs the suite: GoogleTest's options, then the plug-in's path as the one
// remaining argument; 2 when it is missing.
int cf_Main(int argc, char **argv);

#endif
