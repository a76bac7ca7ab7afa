// The engine's small in-place XML event reader (not a conforming parser).
#ifndef ORQ_XML_H
#define ORQ_XML_H

#include "orq_types.h"

struct XmlHandler {
    void *user; // first argument of every callback
    i32(ORQ_CALL *onElement)(void *user, char *name, char *text);
    i32(ORQ_CALL *onTag)(void *user, char *name);
    void(ORQ_CALL *onCData)(void *user, const char *text, u32 length); // may be null
};

i32 xml_Parse(XmlHandler *handler, char *text);
const char *xml_GetAttribute(const char *attributes, const char *key);
char *xml_FindSpace(char *p);
char *xml_FindUnquoted(char *p, char c);

#endif
