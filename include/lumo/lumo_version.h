/* Lumo decode library: the version of the headers and of the library linked. */
#ifndef LUMO_LUMO_VERSION_H
#define LUMO_LUMO_VERSION_H

#define LUMO_VERSION_MAJOR 0
#define LUMO_VERSION_MINOR 1
#define LUMO_VERSION_PATCH 0
#define LUMO_VERSION_STRING "0.1.0"
/* One number that compares in version order. */
#define LUMO_VERSION ((LUMO_VERSION_MAJOR << 16) | (LUMO_VERSION_MINOR << 8) | LUMO_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* LUMO_VERSION and LUMO_VERSION_STRING of the library actually linked, which
 * may be newer than the headers a program was built with. */
unsigned lumo_version(void);
const char* lumo_version_string(void);

#ifdef __cplusplus
}
#endif

#endif
