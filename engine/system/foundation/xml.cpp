// The engine's small in-place XML event reader. It cuts the text with NUL
// characters and reports elements, tags and CDATA sections to callbacks.
// Double quotes are honoured everywhere; every scan stops at the text's end.
#include "xml.h"

#include <string.h>

static bool xml_IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// First c outside double quotes from p (the scan starts outside quotes); null
// at the end of the text.
static char *xml_Unquoted(char *p, char c)
{
    bool quoted = false;
    for (; *p; p++) {
        if (*p == '"')
            quoted = !quoted;
        else if (*p == c && !quoted)
            return p;
    }
    return nullptr;
}

char *xml_FindSpace(char *p)
{
    if (!p)
        return nullptr;
    bool quoted = false;
    for (; *p; p++) {
        if (*p == '"')
            quoted = !quoted;
        else if (!quoted && xml_IsSpace(*p))
            return p;
    }
    return nullptr;
}

char *xml_FindUnquoted(char *p, char c)
{
    if (!p || !*p)
        return nullptr;
    return xml_Unquoted(p, c);
}

static i32 xml_Element(XmlHandler *h, char *name, char *text)
{
    return h->onElement ? h->onElement(h->user, name, text) : 0;
}

static i32 xml_Tag(XmlHandler *h, char *name) { return h->onTag ? h->onTag(h->user, name) : 0; }

// Walks the text once, reporting to the handler; returns 0 when the text is
// used up (or a construct runs off its end), else the first non-zero result
// of a callback that may stop the parse.
i32 xml_Parse(XmlHandler *handler, char *text)
{
    if (!text)
        return 0;
    static const char k_cdata[] = "![CDATA[";
    const size_t cdataLength = sizeof k_cdata - 1;
    char *p = text;
    for (;;) {
        char *open = xml_Unquoted(p, '<');
        if (!open)
            return 0;
        char *q = open + 1;

        if (*q == '/') {
            // Closing tag, reported as "/name"; its result is ignored.
            char *end = xml_Unquoted(q, '>');
            if (end) {
                *end = '\0';
                xml_Tag(handler, q);
                p = end + 1;
            } else {
                p = q;
            }
            continue;
        }

        if (strncmp(q, k_cdata, cdataLength) == 0) {
            // A section without its closing marker reports nothing and ends
            // the text.
            char *content = q + cdataLength;
            char *end = strstr(content, "]]>");
            if (!end)
                return 0;
            if (handler->onCData)
                handler->onCData(handler->user, content, (u32)(end - content));
            p = end + 3;
            continue;
        }

        if (*q == '?' || *q == '!') {
            // Declarations, comments and document types are skipped.
            char *end = xml_Unquoted(q, '>');
            if (!end)
                return 0;
            p = end + 1;
            continue;
        }

        char *e = xml_Unquoted(q, '>');
        if (!e)
            return 0;
        *e = '\0';

        if (e > q && e[-1] == '/') {
            // Self-closing: reported only when it has attributes.
            e[-1] = '\0';
            char *space = xml_FindSpace(q);
            if (space) {
                *space = '\0';
                i32 r = xml_Element(handler, q, space + 1);
                if (r)
                    return r;
            }
            p = e + 1;
            continue;
        }

        char *t = xml_Unquoted(e + 1, '<');
        if (!t) {
            p = e + 1;
            continue;
        }

        if (t[1] == '/') {
            // Text-only element: the whole tag text and the text content; the
            // closing tag is consumed without an onTag call.
            *t = '\0';
            char *close = xml_Unquoted(t + 1, '>');
            if (close)
                *close = '\0';
            xml_Element(handler, q, e + 1);
            if (!close)
                return 0;
            p = close + 1;
            continue;
        }

        // An opening tag whose children follow.
        char *space = xml_FindSpace(q);
        i32 r;
        if (space) {
            *space = '\0';
            r = xml_Element(handler, q, space + 1);
        } else {
            r = xml_Tag(handler, q);
        }
        if (r)
            return r;
        p = t;
    }
}

// Value of the first attribute whose text contains key, copied into a static
// buffer (cut to 255 characters) that the next call overwrites; null when the
// key or its quoted value is missing.
const char *xml_GetAttribute(const char *attributes, const char *key)
{
    static char value[256];
    if (!attributes || !key)
        return nullptr;
    const char *at = strstr(attributes, key);
    if (!at)
        return nullptr;
    const char *open = strchr(at, '"');
    if (!open)
        return nullptr;
    const char *close = strchr(open + 1, '"');
    if (!close)
        return nullptr;
    size_t length = (size_t)(close - (open + 1));
    if (length > sizeof value - 1)
        length = sizeof value - 1;
    memcpy(value, open + 1, length);
    value[length] = '\0';
    return value;
}
