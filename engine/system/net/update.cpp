// The update-information file: an XML file with a root "xsa" holding one
// "product" element per product (attribute "id"), each with the text
// elements "version", "info-url", "last-release" and "changes".
#include <string.h>

#include "fileio.h"
#include "memory_interface.h"
#include "net.h"
#include "orq_string.h"
#include "system_context.h"
#include "xml.h"

// Copies one product's texts from an update file into an UpdateInfo. update_Parse loads the file
// and hands xml_Parse an UpdateParser, which both callbacks receive as their user pointer. Its
// state decides what an element means: inside the root, products are matched by id; inside the
// matching product, the known fields are copied; the product's end tag leads back to the root
// state.
enum UpdateParseState : i32 {
    UPDATE_START = 0,
    UPDATE_IN_ROOT = 1,
    UPDATE_IN_PRODUCT = 2, // inside the product asked for
};

struct UpdateParser {
    UpdateInfo *info;
    const char *productId;
    i32 state; // UpdateParseState
    i32 found;
};

static i32 ORQ_CALL update_OnElement(void *user, char *name, char *text)
{
    UpdateParser *p = (UpdateParser *)user;
    if (str_ICompare(name, "xsa") == 0) {
        p->state = UPDATE_IN_ROOT;
    } else if (p->state == UPDATE_IN_ROOT) {
        if (str_ICompare(name, "product") == 0) {
            const char *id = xml_GetAttribute(text, "id");
            // The id must match in case, unlike the element names.
            if (id && strcmp(id, p->productId) == 0) {
                p->state = UPDATE_IN_PRODUCT;
                // This stays set after the product ends, and the search goes on: a second product
                // with the same id overwrites the fields it repeats.
                p->found = 1;
            }
        }
    } else if (p->state == UPDATE_IN_PRODUCT) {
        UpdateInfo *info = p->info;
        if (str_ICompare(name, "version") == 0)
            str_CopyCut(info->version, text, sizeof info->version);
        else if (str_ICompare(name, "info-url") == 0)
            str_CopyCut(info->infoUrl, text, sizeof info->infoUrl);
        else if (str_ICompare(name, "last-release") == 0)
            str_CopyCut(info->lastRelease, text, sizeof info->lastRelease);
        else if (str_ICompare(name, "changes") == 0)
            str_CopyCut(info->changes, text, sizeof info->changes);
    }
    return 0;
}

static i32 ORQ_CALL update_OnTag(void *user, char *name)
{
    UpdateParser *p = (UpdateParser *)user;
    if (str_ICompare(name, "xsa") == 0)
        p->state = UPDATE_IN_ROOT;
    else if (str_ICompare(name, "/product") == 0 && p->state == UPDATE_IN_PRODUCT)
        p->state = UPDATE_IN_ROOT;
    return 0;
}

// Returns 0 when the product was found, -1 when it was not, and -2 when the file cannot be loaded
// or is empty.
i32 update_Parse(const char *path, const char *productId, UpdateInfo *info)
{
    u8 *buffer;
    u32 size;
    if (!path || fio_LoadFile(path, &buffer, &size) != 0)
        return -2;
    if (size == 0) {
        g_sys.memory->Free(buffer);
        return -2;
    }
    UpdateParser parser = {info, productId ? productId : "", UPDATE_START, 0};
    XmlHandler handler = {&parser, update_OnElement, update_OnTag, nullptr};
    xml_Parse(&handler, (char *)buffer);
    g_sys.memory->Free(buffer);
    return parser.found ? 0 : -1;
}
