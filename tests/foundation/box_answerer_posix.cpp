// Native build: message boxes print and return OK at once.
#include "box_answerer.h"

#include "orq_log.h"

struct BoxAnswerer::Impl {};

const bool BoxAnswerer::k_real = false;

BoxAnswerer::BoxAnswerer(const char *, int button, unsigned long) : impl_(nullptr), button_(button) {}

BoxAnswerer::~BoxAnswerer() {}

bool BoxAnswerer::Wait() { return true; }

int BoxAnswerer::Expected() const { return SYS_BOX_OK; }
