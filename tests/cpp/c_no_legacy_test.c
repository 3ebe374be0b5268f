/* The umbrella header with CALVERA_NO_LEGACY as strict C: only calvera_ and
 * CALVERA_ names, the release-0.1 declarations left out; the version and
 * the status sentences from the library. */
#define CALVERA_NO_LEGACY
#include <stdio.h>
#include <string.h>

#include "calvera.h"

#ifdef CALVERA_LEGACY_H
#error "CALVERA_NO_LEGACY still includes calvera_legacy.h"
#endif

int main(void) {
    int failures = 0;
    if (calvera_version() != CALVERA_VERSION) {
        printf("FAIL: library %d, headers %d\n", (int)calvera_version(), CALVERA_VERSION);
        failures++;
    }
    if (strcmp(calvera_status_string(CALVERA_OK), "computed") != 0 ||
        strcmp(calvera_status_string(-3), "unknown status") != 0) {
        printf("FAIL: status sentences\n");
        failures++;
    }
    printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
    return failures ? 1 : 0;
}
