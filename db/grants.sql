-- Tovirel: the counter program's own database user, with no more rights than
-- it needs: it reads every table, appends to the wish list and the two cheque
-- tables, and builds the till loader's temporary table. It never updates or
-- deletes a row and never changes the schema.
--
-- Set four session variables first, then run this file in the same session:
--   SET @app_db = 'tovirel', @app_user = 'tovirel', @app_host = '%',
--       @app_password = '...';
--   SOURCE grants.sql;
-- (db/load-demo.sh does exactly this.) Running it again resets the password.

SET @app_account = CONCAT(QUOTE(@app_user), '@', QUOTE(@app_host));
SET @app_schema = CONCAT('`', REPLACE(@app_db, '`', '``'), '`');

SET @stmt = CONCAT('CREATE USER IF NOT EXISTS ', @app_account,
                   ' IDENTIFIED BY ', QUOTE(@app_password));
PREPARE grant_stmt FROM @stmt;
EXECUTE grant_stmt;

SET @stmt = CONCAT('ALTER USER ', @app_account, ' IDENTIFIED BY ', QUOTE(@app_password));
PREPARE grant_stmt FROM @stmt;
EXECUTE grant_stmt;

SET @stmt = CONCAT('GRANT SELECT, CREATE TEMPORARY TABLES ON ', @app_schema, '.* TO ',
                   @app_account);
PREPARE grant_stmt FROM @stmt;
EXECUTE grant_stmt;

SET @stmt = CONCAT('GRANT INSERT ON ', @app_schema, '.`rejection` TO ', @app_account);
PREPARE grant_stmt FROM @stmt;
EXECUTE grant_stmt;

SET @stmt = CONCAT('GRANT INSERT ON ', @app_schema, '.`cheques` TO ', @app_account);
PREPARE grant_stmt FROM @stmt;
EXECUTE grant_stmt;

SET @stmt = CONCAT('GRANT INSERT ON ', @app_schema, '.`ChequeList` TO ', @app_account);
PREPARE grant_stmt FROM @stmt;
EXECUTE grant_stmt;

DEALLOCATE PREPARE grant_stmt;
SET @stmt = NULL, @app_account = NULL, @app_schema = NULL, @app_password = NULL;
