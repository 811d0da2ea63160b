/*
 * Ends the process through qFatal, naming the operation that ran on the wrong thread.
 */
#include "util/ThreadAffinity.h"

#include <QtGlobal>

void ThreadAffinity::failOffThread(const char* operation)
{
    qFatal("%s ran on a thread that does not own the object", operation);
}
