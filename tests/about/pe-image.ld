/* The smallest image that holds resources: nothing but the resource section, at the first
   aligned address after the headers. */
SECTIONS
{
  .rsrc __image_base__ + __section_alignment__ : { *(.rsrc) *(SORT(.rsrc$*)) }
}
