//script count: 2
//Script 0:

function script0$init()
{
    return;
} // end function

public var inner::value:Object = "inner-value";

//Script 1:

function script1$init()
{
    (function (param1)
    {
        trace(param1);
        return;
    } // end function
    )("value");
    return;
} // end function

public var outer::value:Object = "outer-value";


