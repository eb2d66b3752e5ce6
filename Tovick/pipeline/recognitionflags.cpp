/*
 * Holds the one set of recognition flags that all callers share.
 */
#include "pipeline/recognitionflags.h"

RecognitionFlags& recognitionFlags()
{
    static RecognitionFlags flags;
    return flags;
}
