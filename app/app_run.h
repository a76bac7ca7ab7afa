// The program's data phase (see app_run.cpp).
#ifndef HALCYRA_APP_RUN_H
#define HALCYRA_APP_RUN_H

#include "orq_types.h"

// The whole data phase: the Application from its settings to their storing.
void app_Run(void);

#endif
