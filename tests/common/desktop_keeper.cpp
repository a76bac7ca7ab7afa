// desktop_keeper: holds the Wine desktop open for a whole test run.
//   usage: desktop_keeper.exe READY_FILE
// Wine starts its desktop process (explorer.exe /desktop) on demand, from
// the first program that needs a window, and that process inherits the
// program's standard handles. Under CTest those are the test's output
// pipes, so CTest would wait for the desktop process, which lives as long
// as any program uses the desktop: a test could hang long after it ended
// while other window tests ran. The test script starts this program first,
// with its handles on /dev/null; asking for the desktop window starts the
// desktop process from here, and staying attached keeps it (and so these
// handles) for the run. READY_FILE is written once the desktop exists.
#include <windows.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    if (!GetDesktopWindow())
        return 1;
    FILE *f = fopen(argv[1], "w");
    if (!f)
        return 1;
    fclose(f);
    // The script's clean-up ends the wineserver, which ends this program.
    for (;;)
        Sleep(60000);
}
