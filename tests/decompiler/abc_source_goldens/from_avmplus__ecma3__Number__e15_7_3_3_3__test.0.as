//script count: 4
//Script 0:

function script0$init()
{
    this.Test = new Test();
    getTestCases = function ()
    {
        var array:* = new Array();
        var item:* = 0;
        var thisError:String = "no error";
        try
        {
            Number.MIN_VALUE = 0;
        }// end try
        catch (e:ReferenceError)
        {
            thisError = e.toString();
        }// end catch
        finally
        {
            var _loc_4:Number = item++;
            array[_loc_4] = Assert.expectEq("Trying to verify the ReadOnly attribute of Number.MIN_VALUE", "ReferenceError: Error #1074", Utils.referenceError(thisError));
        }// end finally
        var _loc_2:Number = item++;
        array[_loc_2] = Assert.expectEq("Number.MIN_VALUE=0; Number.MIN_VALUE", Number.MIN_VALUE, Number.MIN_VALUE);
        return array;
    } // end function
    ;
    testcases = getTestCases();
    return;
} // end function

public class Test extends MovieClip
{

    public function Test()
    {
        super();
        return;
    } // end function

}
private var testcases:Object;
private var getTestCases:Object;

//Script 1:

function script1$init()
{
    this.Assert = new com.adobe.test::Assert();
    return;
} // end function

public class Assert extends Object
{
    private static const PASSED:Object = " PASSED!";
    private static const FAILED:Object = " FAILED! expected: ";

    public function Assert()
    {
        super();
        return;
    } // end function

    public static function expectEq(param1:String, param2, param3) : Boolean
    {
        if (param3 != param3)
        {
            if (typeof(param3) == "object")
            {
                param3 = "NaN object";
            }
            else
            {
                param3 = "NaN number";
            }// end if
        }// end else if
        if (param2 != param2)
        {
            if (typeof(param2) == "object")
            {
                param2 = "NaN object";
            }
            else
            {
                param2 = "NaN number";
            }// end if
        }// end else if
        var _loc_4:* = "";
        if (param2 === param3)
        {
            if (typeof(param2) != typeof(param3) && !(typeof(param2) == "float" && typeof(param3) == "number" || typeof(param3) == "float" && typeof(param2) == "number"))
            {
                _loc_4 = "type error";
            }
            else
            {
                _loc_4 = "true";
            }// end else if
        }
        else
        {
            _loc_4 = "false";
            if (typeof(param3) == "number" && typeof(param2) == "number" && Math.abs(param3 - param2) < 1e-07)
            {
                _loc_4 = "true";
            }// end if
        }// end else if
        printResult(param1, param2, param3, _loc_4);
        if (_loc_4 == "true")
        {
            return true;
        }// end if
        return false;
    } // end function

    public static function expectError(param1:String, param2:String, param3:Function) : Boolean
    {
        var description:* = param1;
        var expectedError:* = param2;
        var testFunction:* = param3;
        var actualErrorString:String = "No errors.";
        var actualError:* = null;
        try
        {
            testFunction();
        }// end try
        catch (e)
        {
            actualErrorString = e.toString();
            actualError = e;
        }// end catch
        Utils.grabError(actualError, expectedError);
        return expectEq(description, expectedError, actualErrorString.substr(0, expectedError.length));
    } // end function

    private static function printResult(param1:String, param2, param3, param4:String) : void
    {
        if (param4 == "true")
        {
            param1 = param1 + PASSED;
        }
        else if (param4 == "false")
        {
            param1 = param1 + (FAILED + param2 + " got: " + param3);
        }
        else if (param4 == "type error")
        {
            param1 = param1 + (FAILED + param2 + " Type Mismatch - Expected Type: " + (typeof(param2)) + ", Result Type: " + (typeof(param3)));
        }
        else
        {
            param1 = param1 + (FAILED + " UNEXPECTED ERROR - see Assert.as:printResult()");
        }// end else if
        print(param1);
        return;
    } // end function

    public function expectTrue(param1:String, param2) : Boolean
    {
        return expectEq(param1, true, param2);
    } // end function

    public function expectFalse(param1:String, param2) : Boolean
    {
        return expectEq(param1, false, param2);
    } // end function

    public function expectNull(param1:String, param2) : Boolean
    {
        return expectEq(param1, null, param2);
    } // end function

    public function expectType(param1:String, param2, param3) : Boolean
    {
        var _loc_4:* = param3 is param2;
        printResult(param1, param2, param3, "type error");
        return _loc_4;
    } // end function

    public function pass(param1:String) : void
    {
        print(param1 + PASSED);
        return;
    } // end function

    public function fail(param1:String) : void
    {
        print(param1 + FAILED);
        return;
    } // end function

}

//Script 2:

function script2$init()
{
    this.Utils = new com.adobe.test::Utils();
    return;
} // end function

public class Utils extends Object
{
    public static var GLOBAL:Object = "[object global]";
    public static var PASSED:Object = " PASSED!";
    public static var FAILED:Object = " FAILED! expected: ";
    public static var PACKAGELIST:Object = "{public,$1$private}::";
    public static var ARGUMENTERROR:Object = "ArgumentError: Error #";
    public static var TYPEERROR:Object = "TypeError: Error #";
    public static var REFERENCEERROR:Object = "ReferenceError: Error #";
    public static var RANGEERROR:Object = "RangeError: Error #";
    public static var URIERROR:Object = "URIError: Error #";
    public static var EVALERROR:Object = "EvalError: Error #";
    public static var VERIFYERROR:Object = "VerifyError: Error #";

    public function Utils()
    {
        super();
        return;
    } // end function

    public static function grabError(param1, param2:String) : String
    {
        var _loc_6:String = null;
        var _loc_3:int = param2.indexOf("Error:");
        var _loc_4:String = param2.substr(0, _loc_3 + 5);
        if (_loc_4 == "TypeError")
        {
            Assert.expectEq("Asserting for TypeError", true, param1 is TypeError);
        }
        else if (_loc_4 == "ArgumentError")
        {
            Assert.expectEq("Asserting for ArgumentError", true, param1 is ArgumentError);
        }// end else if
        var _loc_5:int = param2.indexOf("Error #");
        if (_loc_5 >= 0)
        {
            _loc_6 = param2.substr(_loc_5, 11);
        }
        else
        {
            _loc_6 = param2;
        }// end else if
        return _loc_6;
    } // end function

    public static function argumentError(param1)
    {
        return param1.slice(0, ARGUMENTERROR.length + 4);
    } // end function

    public static function typeError(param1)
    {
        return param1.slice(0, TYPEERROR.length + 4);
    } // end function

    public static function referenceError(param1)
    {
        return param1.slice(0, REFERENCEERROR.length + 4);
    } // end function

    public static function rangeError(param1)
    {
        return param1.slice(0, RANGEERROR.length + 4);
    } // end function

    public static function uriError(param1)
    {
        return param1.slice(0, URIERROR.length + 4);
    } // end function

    public static function evalError(param1)
    {
        return param1.slice(0, EVALERROR.length + 4);
    } // end function

    public static function verifyError(param1)
    {
        return param1.slice(0, VERIFYERROR.length + 4);
    } // end function

    public static function parseError(param1:String, param2:int) : String
    {
        if (param1.length > param2)
        {
            param1 = param1.substring(0, param2);
        }// end if
        return param1;
    } // end function

}

//Script 3:

function script3$init()
{
    return;
} // end function


public function print(... args) : void
{
    var _loc_2:* = 0;
    while (_loc_2 < args.length)
    {
        // label
        trace(args[_loc_2]);
        _loc_2++;
    }// end while
    return;
} // end function


