-- Company database template (talmero.mdb). The program never creates or alters a table:
-- a new company is a copy of the file built from this script.
--
-- Storage conventions
--   amounts (N 17.2)                    INTEGER, cents
--   exchange and tax rates (N 12.7):    INTEGER, units of 1e-7 (0.18 -> 1800000)
--     vkt_vou.tc, vkt_tc.tc/tv, vkt_var.pigv/pimp4/pimp42/tcc00..tcc12/tcv00..tcv12
--   counters (N 5.0) and whole numbers  INTEGER
--   dates                               TEXT 'yyyy-mm-dd'; the empty date is '1970-01-01'
--   texts                               TEXT without trailing blanks; a blank code is ''
-- Every column is NOT NULL with a default (0, '' or '1970-01-01'), so an insert that
-- leaves columns out stores zeros and blanks. Tables are STRICT: a value of the wrong
-- type (an amount as 12.5 instead of 1250 cents) is refused instead of stored.
-- Texts compare case-sensitively (BINARY).

-- Voucher lines: one row per line; a voucher is the lines of one mesv, t and vou.
CREATE TABLE vkt_vou (
  auser    TEXT NOT NULL DEFAULT '',
  afecha   TEXT NOT NULL DEFAULT '1970-01-01',
  ahora    TEXT NOT NULL DEFAULT '',
  moneda   TEXT NOT NULL DEFAULT '',
  t        TEXT NOT NULL DEFAULT '',
  mtv      TEXT NOT NULL DEFAULT '',
  vou      INTEGER NOT NULL DEFAULT 0,
  cuenta   TEXT NOT NULL DEFAULT '',
  debe     INTEGER NOT NULL DEFAULT 0,
  haber    INTEGER NOT NULL DEFAULT 0,
  tc       INTEGER NOT NULL DEFAULT 0,
  ecar     TEXT NOT NULL DEFAULT '',
  numero   TEXT NOT NULL DEFAULT '',
  mesv     TEXT NOT NULL DEFAULT '',
  doc      TEXT NOT NULL DEFAULT '',
  fecha    TEXT NOT NULL DEFAULT '1970-01-01',
  fechad   TEXT NOT NULL DEFAULT '1970-01-01',
  neto     INTEGER NOT NULL DEFAULT 0,
  neto2    INTEGER NOT NULL DEFAULT 0,
  neto3    INTEGER NOT NULL DEFAULT 0,
  neto4    INTEGER NOT NULL DEFAULT 0,
  neto5    INTEGER NOT NULL DEFAULT 0,
  neto6    INTEGER NOT NULL DEFAULT 0,
  neto7    INTEGER NOT NULL DEFAULT 0,
  neto8    INTEGER NOT NULL DEFAULT 0,
  igv      INTEGER NOT NULL DEFAULT 0,
  tl       TEXT NOT NULL DEFAULT '',
  rut      TEXT NOT NULL DEFAULT '',
  fechav   TEXT NOT NULL DEFAULT '1970-01-01',
  glosa    TEXT NOT NULL DEFAULT '',
  pre      TEXT NOT NULL DEFAULT '',
  fe       TEXT NOT NULL DEFAULT '',
  cc       TEXT NOT NULL DEFAULT '',
  rnumero  TEXT NOT NULL DEFAULT '',
  rtdoc    TEXT NOT NULL DEFAULT '',
  rfecha   TEXT NOT NULL DEFAULT '1970-01-01',
  rmonto   INTEGER NOT NULL DEFAULT 0,
  rigv     INTEGER NOT NULL DEFAULT 0,
  rdoc     TEXT NOT NULL DEFAULT '',
  rcoddes  TEXT NOT NULL DEFAULT '',
  rnumdes  TEXT NOT NULL DEFAULT '',
  rcodtasa TEXT NOT NULL DEFAULT '',
  rindret  TEXT NOT NULL DEFAULT '',
  mpago    TEXT NOT NULL DEFAULT '',
  snumero  TEXT NOT NULL DEFAULT '',
  sfecha   TEXT NOT NULL DEFAULT '1970-01-01',
  serie    TEXT NOT NULL DEFAULT '',
  mesc     TEXT NOT NULL DEFAULT '',
  neto9    INTEGER NOT NULL DEFAULT 0,
  UNIQUE (mtv)
) STRICT;
CREATE INDEX vkt_vou_voucher ON vkt_vou (mesv, t, vou);
CREATE INDEX vkt_vou_account ON vkt_vou (cuenta, mesv);
CREATE INDEX vkt_vou_document ON vkt_vou (rut, cuenta, doc, numero);
-- Dollar lines with a rate, by document, with what the month-end revaluation filters and
-- the settlement sums: both read this index instead of the whole line table.
CREATE INDEX vkt_vou_dollar_document
  ON vkt_vou (rut, cuenta, doc, numero, mesv, debe, haber, tc, moneda, mesc)
  WHERE moneda = 'D' AND tc <> 0;

-- Chart of accounts with the monthly movements (soles debe/haber, dollars debed/haberd).
CREATE TABLE vkt_plan (
  cuenta   TEXT NOT NULL DEFAULT '',
  cuenta2  TEXT NOT NULL DEFAULT '',
  nombre   TEXT NOT NULL DEFAULT '',
  bd       TEXT NOT NULL DEFAULT '',
  rnf      TEXT NOT NULL DEFAULT '',
  cta      TEXT NOT NULL DEFAULT '',
  tdebe    TEXT NOT NULL DEFAULT '',
  thaber   TEXT NOT NULL DEFAULT '',
  sd       TEXT NOT NULL DEFAULT '',
  bbanco   TEXT NOT NULL DEFAULT '',
  bmoneda  TEXT NOT NULL DEFAULT '',
  bctacte  TEXT NOT NULL DEFAULT '',
  bancoef  TEXT NOT NULL DEFAULT '',
  cru      TEXT NOT NULL DEFAULT '',
  bg       TEXT NOT NULL DEFAULT '',
  bg2      TEXT NOT NULL DEFAULT '',
  debesab  INTEGER NOT NULL DEFAULT 0,
  habersab INTEGER NOT NULL DEFAULT 0,
  bancomo  TEXT NOT NULL DEFAULT '',
  debe00   INTEGER NOT NULL DEFAULT 0,
  debe01   INTEGER NOT NULL DEFAULT 0,
  debe02   INTEGER NOT NULL DEFAULT 0,
  debe03   INTEGER NOT NULL DEFAULT 0,
  debe04   INTEGER NOT NULL DEFAULT 0,
  debe05   INTEGER NOT NULL DEFAULT 0,
  debe06   INTEGER NOT NULL DEFAULT 0,
  debe07   INTEGER NOT NULL DEFAULT 0,
  debe08   INTEGER NOT NULL DEFAULT 0,
  debe09   INTEGER NOT NULL DEFAULT 0,
  debe10   INTEGER NOT NULL DEFAULT 0,
  debe11   INTEGER NOT NULL DEFAULT 0,
  debe12   INTEGER NOT NULL DEFAULT 0,
  debe13   INTEGER NOT NULL DEFAULT 0,
  haber00  INTEGER NOT NULL DEFAULT 0,
  haber01  INTEGER NOT NULL DEFAULT 0,
  haber02  INTEGER NOT NULL DEFAULT 0,
  haber03  INTEGER NOT NULL DEFAULT 0,
  haber04  INTEGER NOT NULL DEFAULT 0,
  haber05  INTEGER NOT NULL DEFAULT 0,
  haber06  INTEGER NOT NULL DEFAULT 0,
  haber07  INTEGER NOT NULL DEFAULT 0,
  haber08  INTEGER NOT NULL DEFAULT 0,
  haber09  INTEGER NOT NULL DEFAULT 0,
  haber10  INTEGER NOT NULL DEFAULT 0,
  haber11  INTEGER NOT NULL DEFAULT 0,
  haber12  INTEGER NOT NULL DEFAULT 0,
  haber13  INTEGER NOT NULL DEFAULT 0,
  debed00  INTEGER NOT NULL DEFAULT 0,
  debed01  INTEGER NOT NULL DEFAULT 0,
  debed02  INTEGER NOT NULL DEFAULT 0,
  debed03  INTEGER NOT NULL DEFAULT 0,
  debed04  INTEGER NOT NULL DEFAULT 0,
  debed05  INTEGER NOT NULL DEFAULT 0,
  debed06  INTEGER NOT NULL DEFAULT 0,
  debed07  INTEGER NOT NULL DEFAULT 0,
  debed08  INTEGER NOT NULL DEFAULT 0,
  debed09  INTEGER NOT NULL DEFAULT 0,
  debed10  INTEGER NOT NULL DEFAULT 0,
  debed11  INTEGER NOT NULL DEFAULT 0,
  debed12  INTEGER NOT NULL DEFAULT 0,
  debed13  INTEGER NOT NULL DEFAULT 0,
  haberd00 INTEGER NOT NULL DEFAULT 0,
  haberd01 INTEGER NOT NULL DEFAULT 0,
  haberd02 INTEGER NOT NULL DEFAULT 0,
  haberd03 INTEGER NOT NULL DEFAULT 0,
  haberd04 INTEGER NOT NULL DEFAULT 0,
  haberd05 INTEGER NOT NULL DEFAULT 0,
  haberd06 INTEGER NOT NULL DEFAULT 0,
  haberd07 INTEGER NOT NULL DEFAULT 0,
  haberd08 INTEGER NOT NULL DEFAULT 0,
  haberd09 INTEGER NOT NULL DEFAULT 0,
  haberd10 INTEGER NOT NULL DEFAULT 0,
  haberd11 INTEGER NOT NULL DEFAULT 0,
  haberd12 INTEGER NOT NULL DEFAULT 0,
  haberd13 INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (cuenta)
) STRICT;

-- Parties: suppliers, customers, fee earners, others.
CREATE TABLE vkt_pc (
  rut    TEXT NOT NULL DEFAULT '',
  rs     TEXT NOT NULL DEFAULT '',
  nom1   TEXT NOT NULL DEFAULT '',
  nom2   TEXT NOT NULL DEFAULT '',
  ape1   TEXT NOT NULL DEFAULT '',
  ape2   TEXT NOT NULL DEFAULT '',
  tipo   TEXT NOT NULL DEFAULT '',
  di     TEXT NOT NULL DEFAULT '',
  fono   TEXT NOT NULL DEFAULT '',
  codigo TEXT NOT NULL DEFAULT '',
  aten   TEXT NOT NULL DEFAULT '',
  ciudad TEXT NOT NULL DEFAULT '',
  arut   TEXT NOT NULL DEFAULT '',
  ars    TEXT NOT NULL DEFAULT '',
  adi    TEXT NOT NULL DEFAULT '',
  afono  TEXT NOT NULL DEFAULT '',
  vend   TEXT NOT NULL DEFAULT '',
  zona   TEXT NOT NULL DEFAULT '',
  pnj    TEXT NOT NULL DEFAULT '',
  bcocta TEXT NOT NULL DEFAULT '',
  fax    TEXT NOT NULL DEFAULT '',
  saldos INTEGER NOT NULL DEFAULT 0,
  saldod INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (rut)
) STRICT;

-- Voucher origins with the last voucher number of each month.
CREATE TABLE vkt_to (
  tov      TEXT NOT NULL DEFAULT '',
  origen   TEXT NOT NULL DEFAULT '',
  numero00 INTEGER NOT NULL DEFAULT 0,
  numero01 INTEGER NOT NULL DEFAULT 0,
  numero02 INTEGER NOT NULL DEFAULT 0,
  numero03 INTEGER NOT NULL DEFAULT 0,
  numero04 INTEGER NOT NULL DEFAULT 0,
  numero05 INTEGER NOT NULL DEFAULT 0,
  numero06 INTEGER NOT NULL DEFAULT 0,
  numero07 INTEGER NOT NULL DEFAULT 0,
  numero08 INTEGER NOT NULL DEFAULT 0,
  numero09 INTEGER NOT NULL DEFAULT 0,
  numero10 INTEGER NOT NULL DEFAULT 0,
  numero11 INTEGER NOT NULL DEFAULT 0,
  numero12 INTEGER NOT NULL DEFAULT 0,
  numero13 INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (tov)
) STRICT;

-- Document types.
CREATE TABLE vkt_td (
  td  TEXT NOT NULL DEFAULT '',
  doc TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (td)
) STRICT;

-- Daily exchange rates: buying tc, selling tv.
CREATE TABLE vkt_tc (
  fecha TEXT NOT NULL DEFAULT '1970-01-01',
  tc    INTEGER NOT NULL DEFAULT 0,
  tv    INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (fecha)
) STRICT;

-- Statement formats "UNO" and "DOS".
CREATE TABLE vkt_fb (
  cuenta TEXT NOT NULL DEFAULT '',
  nombre TEXT NOT NULL DEFAULT '',
  tc     TEXT NOT NULL DEFAULT '',
  cta2   TEXT NOT NULL DEFAULT '',
  cta3   TEXT NOT NULL DEFAULT '',
  sbs    TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (cuenta)
) STRICT;
CREATE TABLE vkt_fb2 (
  cuenta TEXT NOT NULL DEFAULT '',
  nombre TEXT NOT NULL DEFAULT '',
  tc     TEXT NOT NULL DEFAULT '',
  cta2   TEXT NOT NULL DEFAULT '',
  cta3   TEXT NOT NULL DEFAULT '',
  sbs    TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (cuenta)
) STRICT;

-- Cost centres (read only).
CREATE TABLE vkt_cc (
  codigo TEXT NOT NULL DEFAULT '',
  nom    TEXT NOT NULL DEFAULT '',
  tdebe  TEXT NOT NULL DEFAULT '',
  thaber TEXT NOT NULL DEFAULT ''
) STRICT;
CREATE INDEX vkt_cc_codigo ON vkt_cc (codigo);

-- The company's single settings row.
CREATE TABLE vkt_var (
  var0    TEXT NOT NULL DEFAULT '',
  var1    TEXT NOT NULL DEFAULT '',
  var5    TEXT NOT NULL DEFAULT '',
  var30   TEXT NOT NULL DEFAULT '',
  var31   TEXT NOT NULL DEFAULT '',
  var32   TEXT NOT NULL DEFAULT '',
  var33   TEXT NOT NULL DEFAULT '',
  monedas TEXT NOT NULL DEFAULT '',
  monedad TEXT NOT NULL DEFAULT '',
  codtrib TEXT NOT NULL DEFAULT '',
  codimp  TEXT NOT NULL DEFAULT '',
  mes00   TEXT NOT NULL DEFAULT '',
  mes01   TEXT NOT NULL DEFAULT '',
  mes02   TEXT NOT NULL DEFAULT '',
  mes03   TEXT NOT NULL DEFAULT '',
  mes04   TEXT NOT NULL DEFAULT '',
  mes05   TEXT NOT NULL DEFAULT '',
  mes06   TEXT NOT NULL DEFAULT '',
  mes07   TEXT NOT NULL DEFAULT '',
  mes08   TEXT NOT NULL DEFAULT '',
  mes09   TEXT NOT NULL DEFAULT '',
  mes10   TEXT NOT NULL DEFAULT '',
  mes11   TEXT NOT NULL DEFAULT '',
  mes12   TEXT NOT NULL DEFAULT '',
  mes13   TEXT NOT NULL DEFAULT '',
  toa     TEXT NOT NULL DEFAULT '',
  var21   TEXT NOT NULL DEFAULT '',
  var22   TEXT NOT NULL DEFAULT '',
  var23   TEXT NOT NULL DEFAULT '',
  var15   TEXT NOT NULL DEFAULT '',
  var28   TEXT NOT NULL DEFAULT '',
  var81   TEXT NOT NULL DEFAULT '',
  var82   TEXT NOT NULL DEFAULT '',
  var71   TEXT NOT NULL DEFAULT '',
  var72   TEXT NOT NULL DEFAULT '',
  var73   TEXT NOT NULL DEFAULT '',
  var74   TEXT NOT NULL DEFAULT '',
  var75   TEXT NOT NULL DEFAULT '',
  var76   TEXT NOT NULL DEFAULT '',
  var77   TEXT NOT NULL DEFAULT '',
  var78   TEXT NOT NULL DEFAULT '',
  var79   TEXT NOT NULL DEFAULT '',
  pigv    INTEGER NOT NULL DEFAULT 0,
  pimp4   INTEGER NOT NULL DEFAULT 0,
  pimp42  INTEGER NOT NULL DEFAULT 0,
  cta11   TEXT NOT NULL DEFAULT '',
  cta12   TEXT NOT NULL DEFAULT '',
  cta13   TEXT NOT NULL DEFAULT '',
  cta14   TEXT NOT NULL DEFAULT '',
  cta16   TEXT NOT NULL DEFAULT '',
  cta17   TEXT NOT NULL DEFAULT '',
  origen1 TEXT NOT NULL DEFAULT '',
  origen2 TEXT NOT NULL DEFAULT '',
  origen3 TEXT NOT NULL DEFAULT '',
  cta15   TEXT NOT NULL DEFAULT '',
  cta18   TEXT NOT NULL DEFAULT '',
  cta19   TEXT NOT NULL DEFAULT '',
  origen4 TEXT NOT NULL DEFAULT '',
  var3    TEXT NOT NULL DEFAULT '',
  tcc00   INTEGER NOT NULL DEFAULT 0,
  tcc01   INTEGER NOT NULL DEFAULT 0,
  tcc02   INTEGER NOT NULL DEFAULT 0,
  tcc03   INTEGER NOT NULL DEFAULT 0,
  tcc04   INTEGER NOT NULL DEFAULT 0,
  tcc05   INTEGER NOT NULL DEFAULT 0,
  tcc06   INTEGER NOT NULL DEFAULT 0,
  tcc07   INTEGER NOT NULL DEFAULT 0,
  tcc08   INTEGER NOT NULL DEFAULT 0,
  tcc09   INTEGER NOT NULL DEFAULT 0,
  tcc10   INTEGER NOT NULL DEFAULT 0,
  tcc11   INTEGER NOT NULL DEFAULT 0,
  tcc12   INTEGER NOT NULL DEFAULT 0,
  tcv00   INTEGER NOT NULL DEFAULT 0,
  tcv01   INTEGER NOT NULL DEFAULT 0,
  tcv02   INTEGER NOT NULL DEFAULT 0,
  tcv03   INTEGER NOT NULL DEFAULT 0,
  tcv04   INTEGER NOT NULL DEFAULT 0,
  tcv05   INTEGER NOT NULL DEFAULT 0,
  tcv06   INTEGER NOT NULL DEFAULT 0,
  tcv07   INTEGER NOT NULL DEFAULT 0,
  tcv08   INTEGER NOT NULL DEFAULT 0,
  tcv09   INTEGER NOT NULL DEFAULT 0,
  tcv10   INTEGER NOT NULL DEFAULT 0,
  tcv11   INTEGER NOT NULL DEFAULT 0,
  tcv12   INTEGER NOT NULL DEFAULT 0,
  fbackup TEXT NOT NULL DEFAULT '1970-01-01',
  var2    TEXT NOT NULL DEFAULT '',
  var4    TEXT NOT NULL DEFAULT '',
  var24   TEXT NOT NULL DEFAULT '',
  var25   TEXT NOT NULL DEFAULT '',
  var26   TEXT NOT NULL DEFAULT '',
  var83   TEXT NOT NULL DEFAULT '',
  var91   TEXT NOT NULL DEFAULT '',
  var92   TEXT NOT NULL DEFAULT '',
  var93   TEXT NOT NULL DEFAULT '',
  var94   TEXT NOT NULL DEFAULT '',
  var95   TEXT NOT NULL DEFAULT '',
  var96   TEXT NOT NULL DEFAULT '',
  origen5 TEXT NOT NULL DEFAULT '',
  vcompra TEXT NOT NULL DEFAULT '',
  decimal TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (var0)
) STRICT;

-- Starting values of the template's settings row: a new Peruvian company in soles
-- (IGV 18 %, fourth-category withholding 8 %), every month open, the year and the
-- backup date of the day the template was built; month-end rates 0.
INSERT INTO vkt_var (var0, var1, var5, var30, var31, var32, var33, monedas, monedad, codtrib, codimp, mes00, mes01, mes02, mes03, mes04, mes05, mes06, mes07, mes08, mes09, mes10, mes11, mes12, mes13, toa, var21, var22, var23, var15, var28, var81, var82, var71, var72, var73, var74, var75, var76, var77, var78, var79, pigv, pimp4, pimp42, cta11, cta12, cta13, cta14, cta16, cta17, origen1, origen2, origen3, cta15, cta18, cta19, origen4, var3, tcc00, tcc01, tcc02, tcc03, tcc04, tcc05, tcc06, tcc07, tcc08, tcc09, tcc10, tcc11, tcc12, tcv00, tcv01, tcv02, tcv03, tcv04, tcv05, tcv06, tcv07, tcv08, tcv09, tcv10, tcv11, tcv12, fbackup, var2, var4, var24, var25, var26, var83, var91, var92, var93, var94, var95, var96, origen5, vcompra, decimal)
VALUES ('VAR', 'NUEVA EMPRESA', strftime('%Y', 'now'), 'NUEVA EMPRESA', '', '', '', 'S/', 'SOLES', 'R.U.C.', 'I.G.V.', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', '99', '401111', '401112', '40172', '40172', '891', '776', '676', 'PROVEEDORES', 'CLIENTES', 'HONORARIOS', 'OTROS', 'CLASE 5', 'CLASE 6', 'CLASE 7', 'CLASE 8', 'CLASE 9', 1800000, 800000, 0, '421201', '421202', '121201', '121202', '424101', '424102', '02', '01', '03', '40173', '40113', '10', '04', 'OTRA RET.', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, date('now'), '', '', '', '', '', '', '', '', '', '', '', '', '', '', '');
