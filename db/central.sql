-- Tovirel: the chain's central database.
--
-- Apply to an empty database, e.g.
--   mariadb --default-character-set=utf8mb4 tovirel < central.sql
-- The chain's own systems fill products, stock, mnn, analog and apteki; the
-- counter program only reads them and appends to rejection, cheques and
-- ChequeList. db/grants.sql creates the application's least-privilege user.
--
-- Every code (product, batch, pharmacy, INN, till) is text in the program's
-- statements. The pharmacy number is stored as a number where it is a key of
-- its own (apteki.code, stock.apt_number): the server converts the text '12'
-- to 12 and still uses the index. The cheque tables keep the types of the
-- till loader's own scratch table, since rows are copied value by value.
--
-- Text columns are utf8mb4 with utf8mb4_general_ci: the program's connection
-- is utf8mb4, and the loader's look-up table of till codes takes the
-- character set and collation of stock.code_part, so that its join keeps
-- using the index.

-- The catalog, one row per product. code_mnn is '' for goods without an INN.
CREATE TABLE products (
  code        varchar(15)  NOT NULL,
  name        varchar(255) NOT NULL,
  recipe      varchar(32)  NOT NULL DEFAULT '',
  devide      varchar(32)  NOT NULL DEFAULT '',
  category    varchar(64)  NOT NULL DEFAULT '',
  marketing   varchar(255) NULL DEFAULT NULL,   -- NULL, '' or ' ': no note
  promoAction varchar(255) NULL DEFAULT NULL,   -- the same rule
  code_mnn    varchar(15)  NOT NULL DEFAULT '',
  PRIMARY KEY (code),
  KEY products_mnn (code_mnn, name),            -- products of one INN, by name
  KEY products_name (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- One row per batch held by one pharmacy; (apt_number, code_part) is what the
-- till sells. balance may be zero or negative; price 0 is a valid price.
CREATE TABLE stock (
  apt_number     int          NOT NULL,
  code_part      varchar(15)  NOT NULL,
  code           varchar(15)  NOT NULL,
  price          double       NULL DEFAULT NULL,
  balance        int          NULL DEFAULT NULL,
  dosage         varchar(64)  NOT NULL DEFAULT '',
  expirationDate date         NULL DEFAULT NULL,
  noncondition   varchar(255) NOT NULL DEFAULT '',
  Manufacturer   varchar(255) NOT NULL DEFAULT '',
  adress         varchar(64)  NULL DEFAULT NULL,  -- "cabinet-shelf;case-shelf"
  PRIMARY KEY (apt_number, code_part),            -- till code look-up, sales
  KEY stock_product (code, apt_number)            -- batches of a product, here
                                                  -- or in every other pharmacy
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The INN dictionary; searched by substring, so the name index only orders.
CREATE TABLE mnn (
  code varchar(15)  NOT NULL,
  name varchar(255) NOT NULL,
  PRIMARY KEY (code),
  KEY mnn_name (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Directed links between products. AnalogType: 1 same INN, 2 offered for
-- choice instead, 3 companion product.
CREATE TABLE analog (
  code        varchar(15) NOT NULL,
  AnalogType  int         NOT NULL,
  code_analog varchar(15) NOT NULL,
  PRIMARY KEY (code, AnalogType, code_analog),
  KEY analog_target (code_analog)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The pharmacies. nearest names a group of neighbouring pharmacies; '' means
-- none. The program compares names up to their first comma ("city,").
CREATE TABLE apteki (
  code    int          NOT NULL,
  name    varchar(255) NOT NULL,
  nearest varchar(64)  NOT NULL DEFAULT '',
  phone   varchar(64)  NOT NULL DEFAULT '',
  PRIMARY KEY (code),
  KEY apteki_nearest (nearest)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The wish list: goods a customer asked for and the pharmacy lacked. The
-- program names its three columns in the insert; id is ours.
CREATE TABLE rejection (
  id       bigint      NOT NULL AUTO_INCREMENT,
  code     varchar(15) NOT NULL,
  apt      varchar(15) NOT NULL,
  add_date date        NOT NULL,
  PRIMARY KEY (id),
  KEY rejection_apt_day (apt, add_date)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Sold lines, one per product line of a cheque. Inserted by position: these
-- nine columns, in this order, and no others. id is the row's own key, which
-- a Galera cluster needs on every table it replicates (without one it cannot
-- tell the rows of a replicated change apart, and refuses or slows every
-- write); it is INVISIBLE, so "insert into cheques values (…nine…)" and
-- "select *" still see the nine columns alone, as on a single server.
CREATE TABLE cheques (
  TrunsuctionNum    bigint      NOT NULL,
  Code              varchar(15) NULL DEFAULT NULL,  -- stock.code_part
  Price             float       NULL DEFAULT NULL,
  positionCount     int         NULL DEFAULT NULL,
  ChequeNum         bigint      NULL DEFAULT NULL,  -- ChequeList.num
  apt               varchar(15) NULL DEFAULT NULL,
  Code_nomenklatura varchar(15) NULL DEFAULT NULL,  -- products.code or ''
  DateTimeTrun      datetime    NULL DEFAULT NULL,
  kassa_num         int         NULL DEFAULT NULL,  -- the till
  id                bigint unsigned NOT NULL AUTO_INCREMENT INVISIBLE,  -- last: the nine keep their places
  PRIMARY KEY (id),
  KEY cheques_cheque (ChequeNum, apt),
  KEY cheques_apt_time (apt, DateTimeTrun)          -- sales reports
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Closed cheques, one per cheque. Inserted by position: these five columns, in
-- this order, and no others; id as in cheques.
CREATE TABLE ChequeList (
  num            bigint      NULL DEFAULT NULL,
  DateTimeCheque datetime    NULL DEFAULT NULL,
  sum            double      NULL DEFAULT NULL,
  apt            varchar(15) NULL DEFAULT NULL,
  kassa_num      int         NULL DEFAULT NULL,
  id             bigint unsigned NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (id),
  KEY chequelist_till_time (apt, kassa_num, DateTimeCheque),  -- last upload
  KEY chequelist_apt_time (apt, DateTimeCheque)               -- reports
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
