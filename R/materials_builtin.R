# The built-in material library: files shipped in inst/extdata/materials
# (refractiveindex.info layout, read with read_material()) and a catalogue
# that names them.

# The catalogue lives in inst/extdata/materials/index.csv (name, kind, the
# file or the ordinary and extraordinary files, a short citation, a
# description), so that every language finds the same files by the same
# names; it is read once per session.
builtin_index <- local({
  cached <- NULL
  function() {
    if (is.null(cached)) {
      path <- system.file("extdata", "materials", "index.csv", package = "calvera",
                          mustWork = TRUE)
      cached <<- utils::read.csv(path, colClasses = "character", na.strings = character(0),
                                 encoding = "UTF-8")
    }
    cached
  }
})

#' Built-in materials
#'
#' A library of materials shipped with the package, each with its source
#' and its range of validity. `builtin_material(name)` returns one (a
#' `calvera_material`, or a `calvera_uniaxial_material` for the crystals and
#' nematics); `builtin_materials()` lists them with their kind, source and
#' range. Names are matched ignoring case.
#'
#' The first eleven entries are formulas and tables prepared for the
#' package:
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
#' The others are measured data: pages of the refractiveindex.info
#' database (public domain, CC0 1.0), shipped unchanged in
#' `system.file("extdata", "materials", "database", package = "calvera")`
#' with their references, comments and conditions, and read with
#' [read_material()] (the material keeps the page's texts and prints them).
#' Each name says whose data they are and when they were published. A
#' uniaxial entry pairs the page of the ordinary ray with that of the
#' extraordinary ray; it is valid where both are (each shipped pair states
#' the same range for both rays). The ranges are those the pages state;
#' `builtin_materials()` gives them in nanometres.
#'
#' \tabular{lll}{
#'   \strong{name} \tab \strong{kind: what (page)} \tab \strong{reference} \cr
#'   \code{Si_Aspnes1983} \tab isotropic: crystalline silicon, measured n, k (ellipsometry)
#'   (\file{Si/Aspnes.yml}) \tab D. E. Aspnes and A. A. Studna, Phys. Rev. B 27, 985-1009 (1983)
#'   \cr
#'   \code{Si_Green2008} \tab isotropic: crystalline silicon at 300 K, measured n, k
#'   (\file{Si/Green-2008.yml}) \tab M. A. Green, Sol. Energ. Mat. Sol. Cells 92, 1305-1310 (2008)
#'   \cr
#'   \code{Si_Schinke2015} \tab isotropic: crystalline silicon, measured n, k
#'   (\file{Si/Schinke.yml}) \tab C. Schinke, P. C. Peest, J. Schmidt, R. Brendel, K. Bothe, M. R.
#'   Vogt, I. Kröger, S. Winter, A. Schirmacher, S. Lim, H. T. Nguyen, D. MacDonald, AIP Advances
#'   5, 67168 (2015); M. R. Vogt, PhD thesis (2015) \cr
#'   \code{GaAs_Aspnes1986} \tab isotropic: gallium arsenide, measured n, k
#'   (\file{GaAs/Aspnes.yml}) \tab D. E. Aspnes, S. M. Kelso, R. A. Logan, R. Bhat, J. Appl. Phys.
#'   60, 754-767 (1986) \cr
#'   \code{GaAs_Papatryfonos2021} \tab isotropic: gallium arsenide (MBE-grown), measured n, k
#'   (\file{GaAs/Papatryfonos.yml}) \tab K. Papatryfonos, T. Angelova, A. Brimont, B. Reid, S.
#'   Guldin, P. R. Smith, M. Tang, K. Li, A. J. Seeds, H. Liu, D. R. Selviah, AIP Adv. 11, 025327
#'   (2021) \cr
#'   \code{Au_Johnson1972} \tab isotropic: gold, evaporated films, measured n, k
#'   (\file{Au/Johnson.yml}) \tab P. B. Johnson and R. W. Christy, Phys. Rev. B 6, 4370-4379 (1972)
#'   \cr
#'   \code{Au_McPeak2015} \tab isotropic: gold, template-stripped films, measured n, k
#'   (\file{Au/McPeak.yml}) \tab K. M. McPeak, S. V. Jayanti, S. J. P. Kress, S. Meyer, S. Iotti,
#'   A. Rossinelli, D. J. Norris, ACS Photonics 2, 326-333 (2015) \cr
#'   \code{Ag_Johnson1972} \tab isotropic: silver, evaporated films, measured n, k
#'   (\file{Ag/Johnson.yml}) \tab P. B. Johnson and R. W. Christy, Phys. Rev. B 6, 4370-4379 (1972)
#'   \cr
#'   \code{Ag_McPeak2015} \tab isotropic: silver, template-stripped films, measured n, k
#'   (\file{Ag/McPeak.yml}) \tab K. M. McPeak, S. V. Jayanti, S. J. P. Kress, S. Meyer, S. Iotti,
#'   A. Rossinelli, D. J. Norris, ACS Photonics 2, 326-333 (2015) \cr
#'   \code{Al_Rakic1995} \tab isotropic: aluminium films, n, k from measured data
#'   (\file{Al/Rakic.yml}) \tab A. D. Rakić, Appl. Opt. 34, 4755-4767 (1995) \cr
#'   \code{Al_McPeak2015} \tab isotropic: aluminium films, measured n, k (\file{Al/McPeak.yml})
#'   \tab K. M. McPeak, S. V. Jayanti, S. J. P. Kress, S. Meyer, S. Iotti, A. Rossinelli, D. J.
#'   Norris, ACS Photonics 2, 326-333 (2015) \cr
#'   \code{Cu_Johnson1972} \tab isotropic: copper, evaporated films, measured n, k
#'   (\file{Cu/Johnson.yml}) \tab P. B. Johnson and R. W. Christy, Phys. Rev. B 6, 4370-4379 (1972)
#'   \cr
#'   \code{Cr_Johnson1974} \tab isotropic: chromium films, measured n, k (\file{Cr/Johnson.yml})
#'   \tab P. B. Johnson and R. W. Christy, Phys. Rev. B 9, 5056-5070 (1974) \cr
#'   \code{Ti_Johnson1974} \tab isotropic: titanium films, measured n, k (\file{Ti/Johnson.yml})
#'   \tab P. B. Johnson and R. W. Christy, Phys. Rev. B 9, 5056-5070 (1974) \cr
#'   \code{Ni_Johnson1974} \tab isotropic: nickel films, measured n, k (\file{Ni/Johnson.yml}) \tab
#'   P. B. Johnson and R. W. Christy, Phys. Rev. B 9, 5056-5070 (1974) \cr
#'   \code{Pt_Werner2009} \tab isotropic: platinum, n, k from electron energy-loss data
#'   (\file{Pt/Werner.yml}) \tab W. S. M. Werner, K. Glantschnig, C. Ambrosch-Draxl, J. Phys Chem
#'   Ref. Data 38, 1013-1092 (2009) \cr
#'   \code{TiO2_rutile_Devore1951} \tab uniaxial: rutile crystal, uniaxial (Sellmeier-type
#'   formulas) (\file{TiO2/Devore-o.yml, TiO2/Devore-e.yml}) \tab J. R. Devore, J. Opt. Soc. Am.
#'   41, 416-419 (1951) \cr
#'   \code{TiO2_Sarkar2019} \tab isotropic: titanium dioxide thin film, measured n, k
#'   (\file{TiO2/Sarkar.yml}) \tab S. Sarkar, V. Gupta, M. Kumar, J. Schubert, P.T. Probst, J.
#'   Joseph, T.A.F. König, ACS Appl. Mater. Interfaces 11, 13752-13760 (2019) \cr
#'   \code{Si3N4_Luke2015} \tab isotropic: silicon nitride, LPCVD film (Sellmeier formula)
#'   (\file{Si3N4/Luke.yml}) \tab K. Luke, Y. Okawachi, M. R. E. Lamont, A. L. Gaeta, M. Lipson,
#'   Opt. Lett. 40, 4823-4826 (2015) \cr
#'   \code{Si3N4_Philipp1973} \tab isotropic: amorphous silicon nitride film (formula)
#'   (\file{Si3N4/Philipp.yml}) \tab H. R. Philipp, J. Electrochim. Soc. 120, 295-300 (1973);
#'   formula of T. Bååk, Appl. Opt. 21, 1069-1072 (1982) \cr
#'   \code{SiO2_Gao2013} \tab isotropic: silicon dioxide film (ion-assisted electron-beam
#'   deposition), n, k (\file{SiO2/Gao.yml}) \tab L. Gao, F. Lemarchand, M. Lequime, J. Europ. Opt.
#'   Soc. Rap. Public. 8, 13010 (2013) \cr
#'   \code{SiO2_RodriguezdeMarcos2016} \tab isotropic: sputtered silicon dioxide film, n, k
#'   (\file{SiO2/Rodriguez-de_Marcos.yml}) \tab L. V. Rodríguez-de Marcos, J. I. Larruquert, J. A.
#'   Méndez, J. A. Aznárez, Opt. Mater. Express 6, 3622-3637 (2016) \cr
#'   \code{SiO2_quartz_Ghosh1999} \tab uniaxial: crystal quartz, uniaxial (Sellmeier formulas)
#'   (\file{SiO2/Ghosh-o.yml, SiO2/Ghosh-e.yml}) \tab G. Ghosh, Opt. Commun. 163, 95-102 (1999) \cr
#'   \code{Al2O3_sapphire_Malitson1972} \tab uniaxial: sapphire, uniaxial (Sellmeier formulas)
#'   (\file{Al2O3/Malitson-o.yml, Al2O3/Malitson-e.yml}) \tab I. H. Malitson and M. J. Dodge, J.
#'   Opt. Soc. Am. 62, 1405 (1972); formula from M. J. Dodge, in Handbook of Laser Science and
#'   Technology IV, CRC Press (1986) \cr
#'   \code{CaCO3_calcite_Ghosh1999} \tab uniaxial: calcite, uniaxial (Sellmeier formulas)
#'   (\file{CaCO3/Ghosh-o.yml, CaCO3/Ghosh-e.yml}) \tab G. Ghosh, Opt. Commun. 163, 95-102 (1999)
#'   \cr
#'   \code{LiNbO3_Zelmon1997} \tab uniaxial: congruent lithium niobate, uniaxial (Sellmeier
#'   formulas) (\file{LiNbO3/Zelmon-o.yml, LiNbO3/Zelmon-e.yml}) \tab D. E. Zelmon, D. L. Small, D.
#'   Jundt, J. Opt. Soc. Am. B 14, 3319-3322 (1997) \cr
#'   \code{MgF2_Dodge1984} \tab uniaxial: magnesium fluoride crystal, uniaxial (Sellmeier formulas)
#'   (\file{MgF2/Dodge-o.yml, MgF2/Dodge-e.yml}) \tab M. J. Dodge, Appl. Opt. 23, 1980-1985 (1984)
#'   \cr
#'   \code{ZnO_Bond1965} \tab uniaxial: zinc oxide crystal, uniaxial (formulas)
#'   (\file{ZnO/Bond-o.yml, ZnO/Bond-e.yml}) \tab W. L. Bond, J. Appl. Phys. 36, 1674-1677 (1965);
#'   formula from Handbook of Optics, 3rd ed., Vol. 4, McGraw-Hill (2009) \cr
#'   \code{HfO2_AlKuhaili2004} \tab isotropic: hafnium oxide film, n, k
#'   (\file{HfO2/Al-Kuhaili.yml}) \tab M. F. Al-Kuhaili, Opt. Mat. 27, 383-387 (2004) \cr
#'   \code{Ta2O5_Bright2013} \tab isotropic: amorphous tantalum pentoxide film, n, k
#'   (\file{Ta2O5/Bright-amorphous.yml}) \tab T. J. Bright, J. I. Watjen, Z. M. Zhang, C. Muratore,
#'   A. A. Voevodin, D. I. Koukis, D. B. Tanner, D. J. Arenas, J. Appl. Phys 114, 083515 (2013) \cr
#'   \code{ITO_Konig2014} \tab isotropic: indium tin oxide film, n, k (\file{In2O3-SnO2/Konig.yml})
#'   \tab T. A. F. König, P. A. Ledin, J. Kerszulis, M. A. Mahmoud, M. A. El-Sayed, J. R. Reynolds,
#'   V. V. Tsukruk, ACS Nano 8, 6182-6192 (2014) \cr
#'   \code{E7_Li2005} \tab uniaxial: nematic liquid crystal E7, 25 C, uniaxial (Cauchy formulas)
#'   (\file{E7/Li-o.yml, E7/Li-e.yml}) \tab J. Li, C. H. Wen, S. Gauza, R. Lu, S. T. Wu, J. Disp.
#'   Technol. 1, 51-61 (2005) \cr
#'   \code{E7_Tkachenko2006} \tab uniaxial: nematic liquid crystal E7, uniaxial (Cauchy formulas)
#'   (\file{E7/Tkachenko-o.yml, E7/Tkachenko-e.yml}) \tab V. Tkachenko, G. Abbate, A. Marino, F.
#'   Vita, M. Giocondo, A. Mazzulla, F. Ciuchi, L. De Stefano, Mol. Cryst. Liq. Cryst. 454,
#'   263-271 (2006) \cr
#'   \code{5CB_Tkachenko2006} \tab uniaxial: nematic liquid crystal 5CB, uniaxial (Cauchy formulas)
#'   (\file{5CB/Tkachenko-o.yml, 5CB/Tkachenko-e.yml}) \tab V. Tkachenko, G. Abbate, A. Marino, F.
#'   Vita, M. Giocondo, A. Mazzulla, F. Ciuchi, L. De Stefano, Mol. Cryst. Liq. Cryst. 454,
#'   263-271 (2006) \cr
#' }
#'
#' The names and files of every entry are listed in
#' `system.file("extdata", "materials", "index.csv", package = "calvera")`
#' (columns `name`, `kind`, `file`, `extraordinary_file`, `source`,
#' `description`), the one catalogue read by every language.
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
#'     covers the infrared only: for visible and ultraviolet wavelengths use
#'     the measured `Si_Aspnes1983`, `Si_Green2008` or `Si_Schinke2015`.}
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
#'     work that depends on those values, use the measured entries
#'     (`Au_Johnson1972`, `Au_McPeak2015`, `Ag_Johnson1972`, ...). The range stated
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
#'   frame with the columns `name`, `kind` (`"isotropic"` or `"uniaxial"`),
#'   `source` (a short citation), `shortest_nm` and `longest_nm` (the range
#'   of validity in nanometres) and `description`.
#' @seealso [permittivity()], [read_material()]
#' @examples
#' builtin_materials()[, c("name", "kind", "shortest_nm", "longest_nm")]
#' refractive_index(builtin_material("Si_Green2008"), c(400, 633), unit = "nm")
#' builtin_material("TiO2_rutile_Devore1951")
#' gold <- builtin_material("Au")
#' gold
#' permittivity(gold, c(500, 632.8, 1000), unit = "nm")
#' refractive_index(builtin_material("E7"), 0.55, unit = "um")
#' @export
builtin_material <- function(name) {
  call <- sys.call()
  name <- one_string(name, "name", call, null_ok = FALSE)
  index <- builtin_index()
  row <- match(tolower(name), tolower(index$name))
  if (is.na(row)) {
    argument_error(sprintf("no built-in material '%s': the names are %s", name,
                           paste(index$name, collapse = ", ")), call)
  }
  entry <- index[row, ]
  if (!nzchar(entry$file)) {
    return(constant_material(eps = 1, name = "vacuum", source = "eps = 1 exactly"))
  }
  path <- function(file) {
    system.file("extdata", "materials", file, package = "calvera", mustWork = TRUE)
  }
  if (nzchar(entry$extraordinary_file)) {
    return(uniaxial_material(read_material(path(entry$file), name = paste(entry$name, "ordinary")),
                             read_material(path(entry$extraordinary_file),
                                           name = paste(entry$name, "extraordinary")),
                             name = entry$name))
  }
  read_material(path(entry$file), name = entry$name)
}

#' @rdname builtin_material
#' @export
builtin_materials <- function() {
  index <- builtin_index()
  materials <- suppressMessages(lapply(index$name, builtin_material))
  data.frame(name = index$name,
             kind = index$kind,
             source = index$source,
             shortest_nm = vapply(materials, function(m) m$range_um[1] * 1000, numeric(1)),
             longest_nm = vapply(materials, function(m) m$range_um[2] * 1000, numeric(1)),
             description = index$description,
             stringsAsFactors = FALSE)
}
