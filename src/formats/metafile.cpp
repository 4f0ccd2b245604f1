#include "formats/metafile.h"

namespace snapvane {

TMetafilePlayerFactory MetafilePlayerFactory = nullptr;

const TFormatModule kWMFFormat{
    .FileType = ftWMF,
    .FormatName = "Windows Metafile",
    .Extensions = "WMF",
    .LoadExtensions = ".wmf",
    .Metafile = true,
    .Refusal = "Can not save to WMF file format.",
};

const TFormatModule kEMFFormat{
    .FileType = ftEMF,
    .FormatName = "Enhanced Windows Metafile",
    .Extensions = "EMF",
    .LoadExtensions = ".emf",
    .Metafile = true,
    .Refusal = "Can not save to EMF file format.",
};

}  // namespace snapvane
