/* The attribute record of a property, as the host receives it: range, step, default, attribute
 * words and array information of one property id. Little-endian, 88 bytes. */
#ifndef ZYRA_PROPATTR_H
#define ZYRA_PROPATTR_H

#include <stdint.h>

typedef struct zyra_propattr {
  int32_t size;        /* 88 */
  int32_t id;          /* the id as asked, with its element and view bits */
  int32_t option;      /* 0 */
  int32_t reserved1;   /* 0 */
  uint32_t attribute;  /* attribute word; 0x08000000 marks more than one element */
  int32_t group;       /* feature group bit */
  int32_t unit;        /* unit code */
  uint32_t attribute2; /* second attribute word */
  double min;
  double max;
  double step;
  double defaultValue;
  int32_t elementCount;  /* 0 below 2 */
  int32_t reserved2;     /* 0 */
  int32_t viewCount;     /* views of a property with per-view copies, else 0 */
  int32_t countPropId;   /* id of the property that counts the elements of an array */
  int32_t arrayBaseId;   /* id of element 0 of an array */
  int32_t elementIdStep; /* id distance between the elements of an array */
} zyra_propattr;

#ifdef __cplusplus
static_assert(sizeof(zyra_propattr) == 88, "the host reads 88 bytes");
static_assert(__builtin_offsetof(zyra_propattr, min) == 32, "min at 32");
static_assert(__builtin_offsetof(zyra_propattr, elementCount) == 64, "element count at 64");
static_assert(__builtin_offsetof(zyra_propattr, elementIdStep) == 84, "id step at 84");
#endif

#define ZYRA_PROPATTR_SIZE 88

#endif
