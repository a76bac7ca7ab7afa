// The pointer list of the shadow-caster builder: nodes from the heap
// interface, linked both ways; the data pointers are not owned.
#include "image.h"

#include "memory_interface.h"
#include "system_context.h"

PointerNode *list_Append(PointerList *list, void *data)
{
    PointerNode *node = (PointerNode *)g_sys.heap->Alloc(sizeof(PointerNode));
    if (!node)
        return nullptr;
    node->data = data;
    node->next = nullptr;
    node->previous = list->last;
    if (list->last)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    list->count++;
    return node;
}

void list_Free(PointerList *list)
{
    PointerNode *node = list->first;
    while (node) {
        PointerNode *next = node->next;
        g_sys.heap->Free(node);
        list->count--;
        node = next;
    }
    list->first = list->last = nullptr;
}
