// Child program of the Abort test: shows an error box and, if the box ever
// returns, ends with 0 so that the parent sees the difference.
#include "orq_log.h"

int main()
{
    sys_Message("*Abort from the %s", "child");
    return 0;
}
