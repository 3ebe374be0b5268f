#!/usr/bin/env bash
# Fails when a function exported in NAMESPACE is missing from the reference
# index of _pkgdown.yml, or when the index names a topic that no help page
# in man/ has (a misspelt or removed name). The index names topics plainly,
# without pkgdown selectors such as starts_with().
set -euo pipefail
cd "$(dirname "$0")/.."
Rscript --vanilla - <<'RSCRIPT'
namespace <- parse("NAMESPACE", keep.source = FALSE)
exports <- unlist(lapply(namespace, function(directive) {
  if (is.call(directive) && identical(directive[[1]], as.name("export"))) {
    vapply(as.list(directive)[-1], as.character, character(1))
  }
}))
config <- yaml::read_yaml("_pkgdown.yml")
listed <- unlist(lapply(config$reference, function(section) section$contents))
aliases <- unlist(lapply(list.files("man", pattern = "[.]Rd$", full.names = TRUE),
                         function(file) {
                           rd <- tools::parse_Rd(file)
                           tags <- vapply(rd, attr, character(1), "Rd_tag")
                           c(unlist(rd[tags == "\\name"]), unlist(rd[tags == "\\alias"]))
                         }))
missing <- setdiff(exports, listed)
unknown <- setdiff(listed, aliases)
if (length(missing) > 0) {
  cat("exported but not in the reference index of _pkgdown.yml:",
      paste(missing, collapse = ", "), "\n")
}
if (length(unknown) > 0) {
  cat("in the reference index of _pkgdown.yml but no help topic in man/:",
      paste(unknown, collapse = ", "), "\n")
}
if (length(missing) + length(unknown) > 0) quit(status = 1)
cat(sprintf("_pkgdown.yml lists all %d exported functions\n", length(exports)))
RSCRIPT
