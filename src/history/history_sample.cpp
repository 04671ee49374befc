/*
 * Builds the list of unreserved live quantities once, on the first call, and hands out that same
 * list ever after.
 */
#include "history_sample.h"

const std::vector<const LiveQuantity *> &RecordedQuantities()
{
    static const std::vector<const LiveQuantity *> recorded = [] {
        std::vector<const LiveQuantity *> list;
        for (const LiveQuantity &q : LiveQuantities()) {
            if (q.kind != LiveQuantityKind::Reserved)
                list.push_back(&q);
        }
        return list;
    }();
    return recorded;
}
