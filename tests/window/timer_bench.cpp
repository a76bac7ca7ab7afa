// Frame-timer accuracy: runs timer_Wait at 60 frames per second for a
// number of frames (argument, default 300) and prints how far past the
// frame deadline each wait returned, as median, 90th percentile and worst.
#include "timer.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 300;
    FrameTimer timer;
    timer_Init(&timer, 60, 1);
    timer_Wait(&timer);
    std::vector<double> late;
    late.reserve(frames);
    const double target = 1.0 / 60.0;
    for (int i = 0; i < frames; i++) {
        timer_Wait(&timer);
        late.push_back((double)timer.elapsedSeconds - target);
    }
    timer_Shutdown(&timer);
    std::sort(late.begin(), late.end());
    printf("frames %d at 60/s: past deadline median %.3f ms, 90%% %.3f ms, worst %.3f ms, best %.3f ms\n", frames,
           late[late.size() / 2] * 1000.0, late[late.size() * 9 / 10] * 1000.0, late.back() * 1000.0,
           late.front() * 1000.0);
    return 0;
}
