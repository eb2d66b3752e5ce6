// Stands in for a scanner driver: asks for a cancellation type and says which
// one the thread got.
#include <pthread.h>

extern "C" int probeCancelType(int requested)
{
    int previous = 0, effective = 0;
    pthread_setcanceltype(requested, &previous);
    pthread_setcanceltype(previous, &effective);
    return effective;
}
