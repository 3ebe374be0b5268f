# The built-in material library: files shipped in inst/extdata/materials
# (refractiveindex.info layout, read with read_material()) and a catalogue
# that names them.

builtin_catalogue <- data.frame(
  name = c("vacuum", "air", "water", "fused_silica", "BK7", "SiO2", "Si", "Au", "Ag", "Al",
           "E7"),
  description = c(
    "vacuum, eps = 1",
    "standard dry air, 15 C, 101325 Pa, 450 ppm CO2 (Ciddor formula)",
    "distilled water, 20 C (four-term Sellmeier)",
    "fused silica (Malitson Sellmeier)",
    "SCHOTT N-BK7 glass (catalogue Sellmeier)",
    "fused silica, table of n from the Malitson formula",
    "crystalline silicon, infrared table of n (Sellmeier fit)",
    "gold, table of n, k from the Rakic Lorentz-Drude model",
    "silver, table of n, k from the Rakic Lorentz-Drude model",
    "aluminium, table of n, k from the Rakic Lorentz-Drude model",
    "nematic liquid crystal E7, 25 C, uniaxial (three-coefficient Cauchy)"),
  files = c("", "air.yml", "water.yml", "fused_silica.yml", "N-BK7.yml", "SiO2.yml", "Si.yml",
            "Au.yml", "Ag.yml", "Al.yml", "E7_ordinary.yml E7_extraordinary.yml"),
  stringsAsFactors = FALSE
)

#' Built-in materials
#'
#' A small library of materials shipped with the package, each with its
#' source and its range of validity. `builtin_material(name)` returns one
#' (a `calvera_material`, or a `calvera_uniaxial_material` for E7);
#' `builtin_materials()` lists them with their ranges.
#'
#' | name | what | model | valid (um) |
#' |---|---|---|---|
#' | `vacuum` | vacuum | \eqn{\varepsilon = 1}{eps = 1} | any |
#' | `air` | standard air | refractiveindex.info formula 6 | 0.23-1.69 |
#' | `water` | distilled water, 20 C | Sellmeier, squared constants | 0.182-1.129 |
#' | `fused_silica` | fused silica | Sellmeier, resonance wavelengths | 0.21-6.7 |
#' | `BK7` | SCHOTT N-BK7 | Sellmeier, squared constants | 0.3-2.5 |
#' | `SiO2` | fused silica | table of n (1000 rows) | 0.21-6.7 |
#' | `Si` | crystalline silicon | table of n (200 rows), k = 0 | 1.36-11 |
#' | `Au` | gold | table of n, k (296 rows) | 0.2066-12.40 |
#' | `Ag` | silver | table of n, k (296 rows) | 0.2066-12.40 |
#' | `Al` | aluminium | table of n, k (296 rows) | 0.2066-12.40 |
#' | `E7` | nematic LC E7, 25 C | uniaxial, two Cauchy models | 0.45-0.65 |
#'
#' Tables are interpolated linearly in wavelength, column by column, and are
#' never extrapolated.
#'
#' @section Sources:
#' \describe{
#'   \item{air}{P. E. Ciddor, "Refractive index of air: new equations for
#'     the visible and near infrared", Appl. Opt. 35, 1566-1573 (1996):
#'     \eqn{n - 1 = 0.05792105/(238.0185 - \lambda^{-2}) + 0.00167917/(57.362
#'     - \lambda^{-2})}{n - 1 = 0.05792105/(238.0185 - lambda^-2) +
#'     0.00167917/(57.362 - lambda^-2)}, standard air (15 C, 101 325 Pa,
#'     dry, 450 ppm CO2), 0.23-1.69 um. Index relative to vacuum.}
#'   \item{water}{M. Daimon and A. Masumura, "Measurement of the refractive
#'     index of distilled water from the near-infrared region to the
#'     ultraviolet region", Appl. Opt. 46, 3811-3820 (2007): four-term
#'     Sellmeier fit at 20 C, 0.182-1.129 um. Index relative to vacuum (it
#'     agrees with the IAPWS formulation to about 2e-5 in the visible; the
#'     often-quoted 1.33299 at 589.3 nm is relative to air).}
#'   \item{fused_silica}{I. H. Malitson, "Interspecimen comparison of the
#'     refractive index of fused silica", J. Opt. Soc. Am. 55, 1205-1209
#'     (1965): three-term Sellmeier formula, 0.21-6.7 um; n = 1.45846 at
#'     587.6 nm.}
#'   \item{BK7}{SCHOTT AG, optical glass data sheet of N-BK7 (the Schott
#'     catalogue's Sellmeier coefficients), 0.3-2.5 um; n = 1.51680 at
#'     587.6 nm. Catalogue indices are relative to air.}
#'   \item{SiO2}{the Malitson formula above evaluated at 1000 wavelengths
#'     (evenly spaced in log wavelength, 0.21-6.7 um) into a table of n:
#'     the same data as `fused_silica`, offered as a table; linear
#'     interpolation adds less than 1e-5 to n. Not an independent
#'     measurement (e.g. not Palik's compilation).}
#'   \item{Si}{C. D. Salzberg and J. J. Villa, "Infrared refractive indexes
#'     of silicon, germanium and modified selenium glass", J. Opt. Soc. Am.
#'     47, 244-246 (1957), through the three-term Sellmeier fit of B. Tatian,
#'     "Fitting refractive-index data with the Sellmeier dispersion formula",
#'     Appl. Opt. 23, 4477-4485 (1984), evaluated at 200 wavelengths
#'     (1.36-11 um) into a table of n with k = 0 (silicon is transparent
#'     there); linear interpolation adds less than 1e-5 to n. The table
#'     covers the infrared only: no visible or
#'     ultraviolet data of silicon are built in, because none could be
#'     checked here to 1%; read a file of Aspnes and Studna (Phys. Rev. B
#'     27, 985 (1983)) or Green (Sol. Energy Mater. Sol. Cells 92, 1305
#'     (2008)) data with [read_material()] for those wavelengths.}
#'   \item{Au, Ag, Al}{A. D. Rakić, A. B. Djurišić, J. M. Elazar and M. L.
#'     Majewski, "Optical properties of metallic films for vertical-cavity
#'     optoelectronic devices", Appl. Opt. 37, 5271-5283 (1998): their
#'     Lorentz-Drude parameters (plasma energy, oscillator weights,
#'     energies and dampings; see `inst/extdata/materials/make_tables.R`)
#'     evaluated at photon energies 0.10 to 6.00 eV in steps of 0.02 eV into
#'     tables of n, k (linear interpolation between the rows departs from
#'     the model by less than 0.2%). These are the model, not the
#'     measured data it was
#'     fitted to: it follows those data to within some per cent over most
#'     of the range and less well near interband edges. For example gold at
#'     632.8 nm gives \eqn{\varepsilon = -9.80 + 1.96i}{eps = -9.80 + 1.96i}
#'     here, where the film data of P. B. Johnson and R. W. Christy
#'     ("Optical constants of the noble metals", Phys. Rev. B 6, 4370-4379
#'     (1972); their n, k interpolated linearly to 632.8 nm) give
#'     \eqn{-11.74 + 1.26i}{-11.74 + 1.26i} and the evaporated films of
#'     K. M. McPeak et al. (ACS Photonics 2, 326-333 (2015))
#'     \eqn{-13.0 + 1.03i}{-13.0 + 1.03i}; silver gives
#'     \eqn{-14.48 + 1.09i}{-14.48 + 1.09i} here, against
#'     \eqn{-18.28 + 0.48i}{-18.28 + 0.48i} in Johnson and Christy. For
#'     work that depends on those values, read a file of measured data with
#'     [read_material()]. The range stated
#'     (0.1-6 eV) is that of the fit.}
#'   \item{E7}{J. Li and S.-T. Wu, "Extended Cauchy equations for the
#'     refractive indices of liquid crystals", J. Appl. Phys. 95, 896-901
#'     (2004): three-coefficient Cauchy models of E7 at 25 C,
#'     \eqn{n_e = 1.6933 + 0.0078/\lambda^2 + 0.0028/\lambda^4}{ne = 1.6933
#'     + 0.0078/lambda^2 + 0.0028/lambda^4} and \eqn{n_o = 1.4994 +
#'     0.0070/\lambda^2 + 0.0004/\lambda^4}{no = 1.4994 + 0.0070/lambda^2 +
#'     0.0004/lambda^4} (\eqn{\lambda}{lambda} in um), fitted to visible
#'     measurements; the range is stated conservatively as that of the
#'     visible data (0.45-0.65 um).}
#' }
#'
#' @param name One of the names of `builtin_materials()` (case is ignored).
#' @return `builtin_material()`: a material. `builtin_materials()`: a data
#'   frame with the columns `name`, `description`, `shortest_nm`,
#'   `longest_nm` and `source`.
#' @seealso [permittivity()], [read_material()]
#' @examples
#' builtin_materials()[, c("name", "shortest_nm", "longest_nm")]
#' gold <- builtin_material("Au")
#' gold
#' permittivity(gold, c(500, 632.8, 1000), unit = "nm")
#' refractive_index(builtin_material("E7"), 0.55, unit = "um")
#' @export
builtin_material <- function(name) {
  call <- sys.call()
  name <- one_string(name, "name", call, null_ok = FALSE)
  row <- match(tolower(name), tolower(builtin_catalogue$name))
  if (is.na(row)) {
    argument_error(sprintf("no built-in material '%s': the names are %s", name,
                           paste(builtin_catalogue$name, collapse = ", ")), call)
  }
  entry <- builtin_catalogue[row, ]
  if (entry$name == "vacuum") {
    return(constant_material(eps = 1, name = "vacuum", source = "eps = 1 exactly"))
  }
  files <- strsplit(entry$files, " ", fixed = TRUE)[[1]]
  paths <- system.file("extdata", "materials", files, package = "calvera", mustWork = TRUE)
  if (length(paths) == 2) {
    return(uniaxial_material(read_material(paths[1], name = paste(entry$name, "ordinary")),
                             read_material(paths[2], name = paste(entry$name, "extraordinary")),
                             name = entry$name))
  }
  read_material(paths, name = entry$name)
}

#' @rdname builtin_material
#' @export
builtin_materials <- function() {
  materials <- lapply(builtin_catalogue$name, builtin_material)
  source_of <- function(m) {
    if (inherits(m, "calvera_uniaxial_material")) m$ordinary$source else m$source
  }
  data.frame(name = builtin_catalogue$name,
             description = builtin_catalogue$description,
             shortest_nm = vapply(materials, function(m) m$range_um[1] * 1000, numeric(1)),
             longest_nm = vapply(materials, function(m) m$range_um[2] * 1000, numeric(1)),
             source = vapply(materials, source_of, character(1)),
             stringsAsFactors = FALSE)
}
